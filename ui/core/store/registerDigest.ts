// Over 400 lines: the digest's writers, its reading and its compaction share one head and one chunk log.
/**
 * The digest of a register: per record what its list needs (identifier, envelope flags, the
 * columns it shows and sorts by, the values its key figures read) and how its search text is made, kept in
 * `meta` beside the records and moved inside every write's own transaction. A register opens from
 * the digest, a packed read of a few big texts, instead of the whole store, whose reading costs
 * the engine tens of microseconds per record; full records are read only for what is opened,
 * printed or exported.
 *
 * The digest of a store is a log of chunks ("condense_registre|<table>|<seq>"), each holding the
 * rows one write put and the identifiers it deleted, read in key order and applied row by row:
 * the last chunk that names a record says what it is. A write only adds its own chunks, so that a
 * save writes one small entry whatever the register's size; a read that finds many chunks or much
 * superseded content writes the live rows back as a base, keyed below every chunk it could not
 * have seen, and drops the chunks it covers. Applying a chunk again over a later state is
 * harmless, which is what lets a base be built from a snapshot while writes go on. A base written
 * outside any write's transaction (a first building, a compaction) is deflated: the engine's
 * reading cost follows the bytes read (in WebKitGTK, 2.7 s for the 93 million characters of a
 * 100 000-record register, 0.12 s for the same deflated), while inflating them costs less. A base
 * written inside a write's transaction (a restore) stays plain until the next compaction.
 *
 * The head entry ("condense_registre|<table>") holds the chunk counter and, per space, the first
 * rows of the list's default order reduced to what orders them, in order. The rows themselves are
 * one entry each ("condense_premiers|<table>|<space>|<id>"), read together to show a first screen:
 * a write places its records against the head alone and writes only the rows it changes, so that a
 * save among the first rows costs one row, not the first screen.
 */
import { moduleByTable } from '../catalogue/catalogue';
import type { ModuleDefinition, RecordValues } from '../catalogue/types';
import { inTransaction, quiet, readInChunks, result, type LocalStore } from './database';
import {
  applyChunk,
  canDeflate,
  deflate,
  digestOf,
  isChunk,
  isPacked,
  inflate,
  packChunk,
  defaultCriteria,
  defaultOrder,
  type DigestChunk,
  type DigestItem,
  type DigestRow,
  type DigestSpace,
  type DigestState,
  type PackedChunk,
} from './digestChunks';
import {
  firstRowsOf,
  firstRowsRange,
  moveFirstRowsIn,
  movesFirstRows,
  putFirstRows,
  SPACES,
  type FirstRowsMark,
} from './digestFirstRows';
import { inRecordOrder, standForSearch } from './listOrder';
import { markStep } from '../timeline';

export { digestOf, type DigestRow, type DigestSpace } from './digestChunks';
export { FIRST_SCREEN_ROWS } from './digestFirstRows';

const PREFIX = 'condense_registre';
/** Rows a chunk of a bulk write or a base holds. */
const CHUNK_ROWS = 1000;
/** Longest stretch of reading rows before the page is given a turn. */
const SLICE_MS = 40;
/** Chunks a read tolerates per thousand live rows (plus a few) before writing a base. */
const CHUNKS_PER_THOUSAND = 10;

interface DigestHead {
  format: 4;
  /** False while a base is being built from the store: the chunks alone are not the register yet. */
  pret: boolean;
  /** Number of the next chunk (from 1). */
  suivant: number;
  /** Rows and deletions in all chunks, superseded ones included. */
  lignes: number;
  premiers: Record<DigestSpace, FirstRowsMark | null>;
}

interface Entry {
  cle: string;
  valeur: unknown;
}

export function digestHeadKey(table: string): string {
  return `${PREFIX}|${table}`;
}

function chunkKey(table: string, seq: number, part?: number): string {
  const at = `${PREFIX}|${table}|${String(seq).padStart(10, '0')}`;
  return part === undefined ? at : `${at}|${String(part).padStart(6, '0')}`;
}

function chunkRange(table: string, below?: number): IDBKeyRange {
  const lower = `${PREFIX}|${table}|`;
  return below === undefined
    ? IDBKeyRange.bound(lower, `${lower}\uffff`)
    : IDBKeyRange.bound(lower, chunkKey(table, below), false, true);
}

function isHead(value: unknown): value is DigestHead {
  if (typeof value !== 'object' || value === null) return false;
  const h = value as Partial<DigestHead>;
  return (
    h.format === 4 &&
    typeof h.pret === 'boolean' &&
    Number.isSafeInteger(h.suivant) &&
    Number.isSafeInteger(h.lignes) &&
    typeof h.premiers === 'object' &&
    h.premiers !== null
  );
}

async function headIn(meta: IDBObjectStore, table: string): Promise<DigestHead | undefined> {
  const entry = (await result(meta.get(digestHeadKey(table)))) as Entry | undefined;
  return isHead(entry?.valeur) ? entry.valeur : undefined;
}

/**
 * Moves the digest of `table` by what a write did, inside the write's transaction (which includes
 * `meta`): records put (as stored, the last of an identifier wins) and identifiers deleted, the
 * deletions applying first. A write that deletes and puts the same record must say only what
 * stays. Nothing is written while the store has no digest: the first register to open builds it.
 */
export async function keepDigestIn(
  tx: IDBTransaction,
  table: string,
  put: readonly RecordValues[],
  deleted: readonly string[],
): Promise<void> {
  if (put.length === 0 && deleted.length === 0) return;
  const meta = tx.objectStore('meta');
  const head = await headIn(meta, table);
  if (!head) return;
  const module = moduleByTable(table);
  const latest = new Map<string, DigestItem>();
  for (const record of put) {
    const digest = digestOf(module, record);
    latest.delete(digest.row.id);
    latest.set(digest.row.id, digest);
  }
  const gone = [...new Set(deleted.map(String))].filter((id) => !latest.has(id));
  const items = [...latest.values()];
  const size = items.length + gone.length;

  // The write's own chunks, after every other: nothing already written is read or rewritten.
  let seq = head.suivant;
  const written: Promise<unknown>[] = [];
  for (let at = 0; at < Math.max(items.length, 1); at += CHUNK_ROWS) {
    const chunk = packChunk(items.slice(at, at + CHUNK_ROWS), at === 0 ? gone : []);
    written.push(quiet(result(meta.put({ cle: chunkKey(table, seq), valeur: chunk }))));
    seq++;
  }

  // The first rows are read and rewritten only when the write moves them.
  const rows = items.map((i) => i.row);
  const order = defaultOrder(module);
  const premiers = { ...head.premiers };
  const moved = SPACES.filter((space) => {
    const mark = premiers[space];
    return mark !== null && movesFirstRows(space, mark, order, gone, rows);
  });
  for (const space of moved) {
    const mark = premiers[space];
    if (mark) premiers[space] = moveFirstRowsIn(meta, module, space, mark, gone, rows, written);
  }
  const next: DigestHead = { ...head, suivant: seq, lignes: head.lignes + size, premiers };
  written.push(quiet(result(meta.put({ cle: digestHeadKey(table), valeur: next }))));
  await Promise.all(written);
}

/** A base ready to be written: its chunks and the rows they hold. */
interface Base<C = DigestChunk | PackedChunk> {
  chunks: C[];
  rows: number;
}

/**
 * The base of `state` in the list's default order: a register read from it comes in that order,
 * but for the records written since, and orders its list without sorting it whole.
 */
function plainBase(module: ModuleDefinition, state: DigestState): Base<DigestChunk> {
  const items: DigestItem[] = [];
  for (const row of inRecordOrder(
    module,
    [...state.values()].map((item) => item.row),
    defaultCriteria(module),
  )) {
    const item = state.get(row.id);
    if (item) items.push(item);
  }
  const chunks: DigestChunk[] = [];
  for (let at = 0; at < items.length; at += CHUNK_ROWS)
    chunks.push(packChunk(items.slice(at, at + CHUNK_ROWS), []));
  return { chunks, rows: items.length };
}

/** The base of `state`, deflated where the engine can: made before the transaction that writes it. */
async function deflatedBase(module: ModuleDefinition, state: DigestState): Promise<Base> {
  const base = plainBase(module, state);
  if (!canDeflate()) return base;
  const chunks: PackedChunk[] = [];
  for (const chunk of base.chunks) chunks.push(await deflate(chunk));
  return { chunks, rows: base.rows };
}

/**
 * Writes the base of `state` (or `base`, made from it beforehand) below chunk `below` and every
 * later one. Writes nothing when a base deflated by another reader lies beyond what the state knows.
 */
async function writeBaseIn(
  meta: IDBObjectStore,
  table: string,
  module: ModuleDefinition,
  state: DigestState,
  head: DigestHead,
  below: number,
  base?: Base,
): Promise<void> {
  // Chunks at and after `below` were written after the state was read: apply them for the first
  // rows, and keep them, so that they apply over the base as well.
  const later = (await result(
    meta.getAll(IDBKeyRange.bound(chunkKey(table, below), `${PREFIX}|${table}|\uffff`)),
  )) as Entry[];
  if (later.some((entry) => isPacked(entry.valeur))) return;
  let laterRows = 0;
  for (const entry of later)
    if (isChunk(entry.valeur)) laterRows += applyChunk(state, entry.valeur) + entry.valeur.supprimes.length;
  await result(meta.delete(chunkRange(table, below)));
  const written = base ?? plainBase(module, state);
  for (let part = 0; part < written.chunks.length; part++) {
    await result(meta.put({ cle: chunkKey(table, below - 1, part), valeur: written.chunks[part] }));
  }
  const next: DigestHead = {
    ...head,
    pret: true,
    lignes: written.rows + laterRows,
    premiers: await putFirstRows(meta, module, firstRowsOf(module, state)),
  };
  await result(meta.put({ cle: digestHeadKey(table), valeur: next }));
}

/**
 * Replaces the digest of `table` by the digest of `records` (the store's whole content), inside a
 * transaction that includes `meta`: for a store replaced as a whole.
 */
export async function replaceDigestIn(
  tx: IDBTransaction,
  table: string,
  records: readonly RecordValues[],
): Promise<void> {
  const meta = tx.objectStore('meta');
  const module = moduleByTable(table);
  const state: DigestState = new Map();
  for (const record of records) {
    const digest = digestOf(module, record);
    state.set(digest.row.id, digest);
  }
  await result(meta.delete(chunkRange(table)));
  const head: DigestHead = {
    format: 4,
    pret: true,
    suivant: 2,
    lignes: 0,
    premiers: { reel: null, formation: null },
  };
  await writeBaseIn(meta, table, module, state, head, 1);
}

/** How far the building of a digest has gone: records read, and the store's size when known. */
export type DigestProgress = (read: number) => void;

export interface LoadedDigest {
  /** The register's rows, each standing for its record in searches. */
  rows: DigestRow[];
}

function rowsOf(state: DigestState): DigestRow[] {
  const rows: DigestRow[] = [];
  for (const { row, text } of state.values()) {
    standForSearch(row, text);
    rows.push(row);
  }
  return rows;
}

/**
 * When a read writes the live rows back as a base: much superseded content, first rows lost, or
 * many rows kept plain (a restore's base, large imports) where they could be deflated.
 */
function worthCompacting(head: DigestHead, live: number, chunks: number, plainRows: number): boolean {
  return (
    head.lignes > 2 * live + 2 * CHUNK_ROWS ||
    (plainRows > 2 * CHUNK_ROWS && canDeflate()) ||
    chunks > (live / 1000) * CHUNKS_PER_THOUSAND + 50 ||
    // Deletions left too few first rows to show: the base written brings them back.
    head.premiers.reel === null ||
    head.premiers.formation === null
  );
}

async function readState(
  store: LocalStore,
  table: string,
): Promise<{ head: DigestHead; state: DigestState; chunks: number; plainRows: number } | null> {
  let at = performance.now();
  const read = await inTransaction(store, ['meta'], 'readonly', async (tx) => {
    const meta = tx.objectStore('meta');
    const [head, entries] = await Promise.all([
      headIn(meta, table),
      result(meta.getAll(chunkRange(table))) as Promise<Entry[]>,
    ]);
    return { head, entries };
  });
  at = markStep(`condense-lecture|${table}`, at);
  const { head, entries } = read;
  if (!head?.pret) return null;
  const chunks = await Promise.all(
    entries.map((entry) =>
      isPacked(entry.valeur) ? inflate(entry.valeur) : isChunk(entry.valeur) ? entry.valeur : undefined,
    ),
  );
  at = markStep(`condense-decompression|${table}`, at);
  // A deflated chunk that does not read back: the digest is built again from the store.
  if (chunks.includes(null)) return null;
  const state: DigestState = new Map();
  let plainRows = 0;
  try {
    // In slices, between which the page draws: the first screen shown meanwhile, a keystroke.
    let slice = performance.now();
    for (let i = 0; i < entries.length; i++) {
      const chunk = chunks[i];
      if (!chunk) continue;
      const rows = applyChunk(state, chunk);
      if (!isPacked(entries[i]?.valeur)) plainRows += rows;
      if (performance.now() - slice > SLICE_MS) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        slice = performance.now();
      }
    }
  } catch {
    // A chunk whose rows do not read back: the digest is built again from the store.
    return null;
  }
  markStep(`condense-lignes|${table}`, at);
  return { head, state, chunks: entries.length, plainRows };
}

/** Writes the live rows back as a base when much of the digest is superseded (never fails). */
async function compact(
  store: LocalStore,
  table: string,
  read: { head: DigestHead; state: DigestState },
): Promise<void> {
  // Chunks before the next one when the digest was read are wholly in the state read.
  const below = read.head.suivant;
  try {
    const base = await deflatedBase(moduleByTable(table), read.state);
    await inTransaction(store, ['meta'], 'readwrite', async (tx) => {
      const meta = tx.objectStore('meta');
      const head = await headIn(meta, table);
      if (!head?.pret) return;
      await writeBaseIn(meta, table, moduleByTable(table), read.state, head, below, base);
    });
  } catch {
    // The digest stays as it was: longer to read, as true.
  }
}

/**
 * Builds the digest of `table` from its records: a database written by an earlier build, or one
 * whose digest was lost. Writes made meanwhile are logged as chunks and apply over the base.
 */
async function build(store: LocalStore, table: string, progress?: DigestProgress): Promise<DigestState> {
  const module = moduleByTable(table);
  const below = await inTransaction(store, ['meta'], 'readwrite', async (tx) => {
    const meta = tx.objectStore('meta');
    let head = await headIn(meta, table);
    if (!head) {
      // Whatever chunks a lost or older head leaves are no part of the register.
      await result(meta.delete(chunkRange(table)));
      await result(meta.delete(firstRowsRange(table)));
      head = {
        format: 4,
        pret: false,
        suivant: 1,
        lignes: 0,
        premiers: { reel: null, formation: null },
      };
      await result(meta.put({ cle: digestHeadKey(table), valeur: head }));
    }
    // From here on writes log their rows: the base read next goes below them.
    return head.suivant;
  });
  const state: DigestState = new Map();
  let read = 0;
  await inTransaction(store, [table], 'readonly', (tx) =>
    readInChunks<RecordValues>(tx, table, 2000, (chunk) => {
      for (const record of chunk) {
        if (typeof record !== 'object' || record === null) continue;
        const digest = digestOf(module, record);
        state.set(digest.row.id, digest);
      }
      read += chunk.length;
      progress?.(read);
    }),
  );
  const base = await deflatedBase(module, state);
  await inTransaction(store, ['meta'], 'readwrite', async (tx) => {
    const meta = tx.objectStore('meta');
    const head = await headIn(meta, table);
    if (head) await writeBaseIn(meta, table, module, state, head, Math.max(1, below), base);
  });
  return state;
}

const loads = new WeakMap<LocalStore, Map<string, Promise<DigestRow[]>>>();

/**
 * The rows of the register of `table` (both spaces), from its digest, built first when the store
 * has none. Registers of one store share one read; a later call reads again.
 */
export function loadDigest(
  store: LocalStore,
  table: string,
  progress?: DigestProgress,
): Promise<DigestRow[]> {
  let pending = loads.get(store);
  if (!pending) {
    pending = new Map();
    loads.set(store, pending);
  }
  const running = pending.get(table);
  if (running) return running;
  const load = (async () => {
    const read = await readState(store, table);
    if (!read) return rowsOf(await build(store, table, progress));
    if (worthCompacting(read.head, read.state.size, read.chunks, read.plainRows))
      void compact(store, table, read);
    return rowsOf(read.state);
  })();
  const settle = () => {
    if (pending?.get(table) === load) pending.delete(table);
  };
  load.then(settle, settle);
  pending.set(table, load);
  return load;
}

/**
 * The first rows of the default order of one space, as every write keeps them; null while the
 * digest keeps none (not built yet, or too few left after deletions).
 */
export async function readFirstRows(
  store: LocalStore,
  table: string,
  space: DigestSpace,
): Promise<DigestRow[] | null> {
  const read = await inTransaction(store, ['meta'], 'readonly', async (tx) => {
    const meta = tx.objectStore('meta');
    const [head, entries] = await Promise.all([
      headIn(meta, table),
      result(meta.getAll(firstRowsRange(table, space))) as Promise<Entry[]>,
    ]);
    return { head, entries };
  });
  const mark = read.head?.pret ? read.head.premiers[space] : null;
  if (!mark) return null;
  const byId = new Map<string, DigestRow>();
  for (const entry of read.entries) {
    const row = entry.valeur as DigestRow;
    byId.set(row.id, row);
  }
  const rows: DigestRow[] = [];
  for (const stub of mark.ordre) {
    const row = byId.get(stub.id);
    // A row missing is a first screen not to trust: the register is read whole instead.
    if (!row) return null;
    rows.push(row);
  }
  return rows;
}
