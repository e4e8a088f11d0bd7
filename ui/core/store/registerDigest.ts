/**
 * The digest of a register: per record what its list needs (identifier, envelope flags, the
 * columns it shows and sorts by, the values its key figures read) and its search text, kept in
 * `meta` beside the records and moved inside every write's own transaction. A register opens from
 * the digest, a packed read of a few big texts, instead of the whole store, whose reading costs
 * the engine tens of microseconds per record; full records are read only for what is opened,
 * printed or exported.
 *
 * The digest of a store is a log of chunks ("condense_registre|<table>|<seq>"), each holding the
 * rows one write put and the identifiers it deleted, read in key order and applied row by row:
 * the last chunk that names a record says what it is. A chunk packs its rows by column, values
 * that repeat down a column written once, and keeps their search texts in an entry of their own
 * under the same number ("condense_textes|<table>|<seq>"): a list is complete once the rows are
 * read, and the texts, the larger part, follow in the same read for the first search. A write only adds its own chunks, so that a
 * save writes one small entry whatever the register's size; a read that finds many chunks or much
 * superseded content writes the live rows back as a base, keyed below every chunk it could not
 * have seen, and drops the chunks it covers. Applying a chunk again over a later state is
 * harmless, which is what lets a base be built from a snapshot while writes go on.
 *
 * The head entry ("condense_registre|<table>") holds the chunk counter and, per space, the first
 * rows of the list's default order reduced to what orders them, in order. The rows themselves are
 * one entry each ("condense_premiers|<table>|<space>|<id>"), read together to show a first screen:
 * a write places its records against the head alone and writes only the rows it changes, so that a
 * save among the first rows costs one row, not the first screen.
 */
import { moduleByTable } from '../catalogue/catalogue';
import type { ModuleDefinition, RecordValues } from '../catalogue/types';
import { isTrainingRecord } from '../trainingSpace';
import { inTransaction, readInChunks, result, type LocalStore } from './database';
import { recordOrder, recordSearchText, standForSearch } from './listOrder';
import { plainRecord } from './recordShape';

const PREFIX = 'condense_registre';
const TEXTS_PREFIX = 'condense_textes';
const FIRST_ROWS_PREFIX = 'condense_premiers';
/** The digest's form: a head of another form is an earlier build's, and the digest is built again. */
const FORMAT = 4;
/** Rows a chunk of a bulk write or a base holds. */
const CHUNK_ROWS = 1000;
/** Chunks a read tolerates per thousand live rows (plus a few) before writing a base. */
const CHUNKS_PER_THOUSAND = 10;
/** First rows of the default order kept per space, and the fewest that still make a first screen. */
const FIRST_KEPT = 120;

/**
 * A write request awaited later with the others: when one fails the transaction aborts and every
 * other pending request rejects too; the first failure is the answer, the rest must not surface
 * as unhandled rejections.
 */
function quiet<T>(request: Promise<T>): Promise<T> {
  request.catch(() => undefined);
  return request;
}

export const FIRST_SCREEN_ROWS = 60;

/** A record as its list needs it: a plain object with a subset of the record's values. */
export type DigestRow = RecordValues & { id: string };

export type DigestSpace = 'reel' | 'formation';

interface FirstRows {
  lignes: DigestRow[];
  /** The rows are every record of the space. */
  complet: boolean;
}

/** A first row reduced to what orders it: identifier, modification time and sort column. */
type OrderStub = RecordValues & { id: string };

/** What the head tells of a space's first rows. */
interface FirstRowsMark {
  /** The first rows in order, reduced to what orders them. */
  ordre: OrderStub[];
  complet: boolean;
}

interface DigestHead {
  format: typeof FORMAT;
  /** False while a base is being built from the store: the chunks alone are not the register yet. */
  pret: boolean;
  /** Number of the next chunk (from 1). */
  suivant: number;
  /** Rows and deletions in all chunks, superseded ones included. */
  lignes: number;
  premiers: Record<DigestSpace, FirstRowsMark | null>;
}

interface DigestChunk {
  /** JSON text of the rows put, in order, packed by column (`PackedRows`). */
  colonnes: string;
  /** Identifiers deleted (before the rows of this chunk apply). */
  supprimes: string[];
}

/** The search texts of a chunk's rows, in the same order: one after the other, and their lengths. */
interface DigestTexts {
  textes: string;
  longueurs: number[];
}

/**
 * Rows by column: the keys, then per key either every row's value (`a`, with the rows that lack
 * the key in `m`) or, for a column whose values repeat, its distinct values once (`d`) and per row
 * the position of its value there (`i`, -1 where the row lacks the key).
 */
interface PackedRows {
  n: number;
  k: string[];
  v: ({ a: unknown[]; m?: number[] } | { d: unknown[]; i: number[] })[];
}

interface Entry {
  cle: string;
  valeur: unknown;
}

export function digestHeadKey(table: string): string {
  return `${PREFIX}|${table}`;
}

function firstRowKey(table: string, space: DigestSpace, id: string): string {
  return `${FIRST_ROWS_PREFIX}|${table}|${space}|${id}`;
}

/** The first rows' entries of one space, or of both. */
function firstRowsRange(table: string, space?: DigestSpace): IDBKeyRange {
  const lower = `${FIRST_ROWS_PREFIX}|${table}|${space === undefined ? '' : `${space}|`}`;
  return IDBKeyRange.bound(lower, `${lower}\uffff`);
}

function chunkKey(table: string, seq: number, part?: number): string {
  const at = `${PREFIX}|${table}|${String(seq).padStart(10, '0')}`;
  return part === undefined ? at : `${at}|${String(part).padStart(6, '0')}`;
}

function textsKey(table: string, seq: number, part?: number): string {
  return TEXTS_PREFIX + chunkKey(table, seq, part).slice(PREFIX.length);
}

/** The chunks of `table` (or their texts' entries), all of them or those below chunk `below`. */
function chunkRange(table: string, below?: number, prefix = PREFIX): IDBKeyRange {
  const lower = `${prefix}|${table}|`;
  return below === undefined
    ? IDBKeyRange.bound(lower, `${lower}\uffff`)
    : IDBKeyRange.bound(lower, prefix + chunkKey(table, below).slice(PREFIX.length), false, true);
}

/** The chunks of `table` from chunk `from` on (or their texts' entries). */
function chunksFrom(table: string, from: number, prefix = PREFIX): IDBKeyRange {
  return IDBKeyRange.bound(prefix + chunkKey(table, from).slice(PREFIX.length), `${prefix}|${table}|\uffff`);
}

/** Deletes the chunks below `below` (all of them without it) with their texts. */
function deleteChunks(meta: IDBObjectStore, table: string, below?: number): Promise<unknown>[] {
  return [
    quiet(result(meta.delete(chunkRange(table, below)))),
    quiet(result(meta.delete(chunkRange(table, below, TEXTS_PREFIX)))),
  ];
}

function isHead(value: unknown): value is DigestHead {
  if (typeof value !== 'object' || value === null) return false;
  const h = value as Partial<DigestHead>;
  return (
    h.format === FORMAT &&
    typeof h.pret === 'boolean' &&
    Number.isSafeInteger(h.suivant) &&
    Number.isSafeInteger(h.lignes) &&
    typeof h.premiers === 'object' &&
    h.premiers !== null
  );
}

function isChunk(value: unknown): value is DigestChunk {
  if (typeof value !== 'object' || value === null) return false;
  const c = value as Partial<DigestChunk>;
  return typeof c.colonnes === 'string' && Array.isArray(c.supprimes);
}

function isTexts(value: unknown): value is DigestTexts {
  if (typeof value !== 'object' || value === null) return false;
  const t = value as Partial<DigestTexts>;
  return typeof t.textes === 'string' && Array.isArray(t.longueurs);
}

const fieldsByModule = new Map<string, readonly string[]>();

/**
 * The values a list row keeps besides the envelope: the columns (shown and sortable), the default
 * sort column and every field that is not free text, which is all the key figures read.
 */
function rowFields(module: ModuleDefinition): readonly string[] {
  let fields = fieldsByModule.get(module.id);
  if (!fields) {
    const kept = new Set<string>([...module.colonnes, module.triDefaut.colonne]);
    for (const field of module.champs)
      if (field.type !== 'texte' && field.type !== 'textarea') kept.add(field.cle);
    fields = ['id', 'modifie_le', 'est_exemple', 'est_formation', ...kept];
    fieldsByModule.set(module.id, fields);
  }
  return fields;
}

/** A record's digest row and search text, as the register would see the record (made plain). */
export function digestOf(module: ModuleDefinition, stored: RecordValues): { row: DigestRow; text: string } {
  const record = plainRecord(stored);
  const row: RecordValues = {};
  for (const key of rowFields(module)) if (key in record) row[key] = record[key];
  row.id = String(record.id);
  return { row: row as DigestRow, text: recordSearchText(record) };
}

function defaultOrder(module: ModuleDefinition): (a: RecordValues, b: RecordValues) => number {
  return recordOrder(module, { triColonne: module.triDefaut.colonne, triSens: module.triDefaut.sens });
}

function spaceOf(row: RecordValues): DigestSpace {
  return isTrainingRecord(row) ? 'formation' : 'reel';
}

/**
 * The state of a register as the digest tells it: rows by identifier, each standing for its record
 * in searches (`standForSearch`) once its text is known.
 */
type DigestState = Map<string, DigestRow>;

/** A column is written as distinct values and positions when it has at most this share of distinct values. */
const REPEATED = 0.5;

function packRows(rows: readonly DigestRow[]): string {
  const keys: string[] = [];
  const seen = new Set<string>();
  for (const row of rows)
    for (const key of Object.keys(row))
      if (!seen.has(key)) {
        seen.add(key);
        keys.push(key);
      }
  const columns = keys.map((key) => {
    const values: unknown[] = [];
    const missing: number[] = [];
    const distinct = new Map<unknown, number>();
    const positions: number[] = [];
    rows.forEach((row, i) => {
      if (!(key in row)) {
        missing.push(i);
        values.push(null);
        positions.push(-1);
        return;
      }
      const value = row[key];
      values.push(value);
      let at = distinct.get(value);
      if (at === undefined) {
        at = distinct.size;
        distinct.set(value, at);
      }
      positions.push(at);
    });
    if (distinct.size <= rows.length * REPEATED) return { d: [...distinct.keys()], i: positions };
    return missing.length > 0 ? { a: values, m: missing } : { a: values };
  });
  const packed: PackedRows = { n: rows.length, k: keys, v: columns };
  return JSON.stringify(packed);
}

function unpackRows(text: string): DigestRow[] {
  const packed = JSON.parse(text) as PackedRows;
  const rows: DigestRow[] = new Array<DigestRow>(packed.n);
  for (let r = 0; r < packed.n; r++) rows[r] = {} as DigestRow;
  packed.k.forEach((key, c) => {
    const column = packed.v[c];
    if (!column) return;
    if ('d' in column) {
      const { d, i } = column;
      for (let r = 0; r < packed.n; r++) {
        const at = i[r] as number;
        if (at >= 0) (rows[r] as RecordValues)[key] = d[at] as RecordValues[string];
      }
    } else {
      const { a, m } = column;
      for (let r = 0; r < packed.n; r++) (rows[r] as RecordValues)[key] = a[r] as RecordValues[string];
      if (m) for (const r of m) delete (rows[r] as RecordValues)[key];
    }
  });
  return rows;
}

/** Applies a chunk's rows and deletions; answers its rows in order, for its texts. */
function applyChunk(state: DigestState, chunk: DigestChunk): DigestRow[] {
  for (const id of chunk.supprimes) state.delete(id);
  const rows = unpackRows(chunk.colonnes);
  for (const row of rows) state.set(row.id, row);
  return rows;
}

/** Gives the rows of a chunk their texts; false when the texts do not match the rows. */
function applyTexts(rows: readonly DigestRow[], texts: DigestTexts): boolean {
  if (texts.longueurs.length !== rows.length) return false;
  let at = 0;
  rows.forEach((row, i) => {
    const length = texts.longueurs[i] ?? 0;
    standForSearch(row, texts.textes.slice(at, at + length));
    at += length;
  });
  return true;
}

/** A chunk of rows, each standing for its record in searches, and their texts. */
function packChunk(
  rows: readonly DigestRow[],
  deleted: readonly string[],
): { chunk: DigestChunk; texts: DigestTexts } {
  const texts = rows.map((row) => recordSearchText(row));
  return {
    chunk: { colonnes: packRows(rows), supprimes: [...deleted] },
    texts: { textes: texts.join(''), longueurs: texts.map((t) => t.length) },
  };
}

/** A record's digest row, standing for the record in searches. */
function standingRow(module: ModuleDefinition, record: RecordValues): DigestRow {
  const { row, text } = digestOf(module, record);
  standForSearch(row, text);
  return row;
}

/** Issues the writes of one chunk and its texts. */
function putChunk(
  meta: IDBObjectStore,
  table: string,
  packed: { chunk: DigestChunk; texts: DigestTexts },
  seq: number,
  part?: number,
): Promise<unknown>[] {
  return [
    quiet(result(meta.put({ cle: chunkKey(table, seq, part), valeur: packed.chunk }))),
    quiet(result(meta.put({ cle: textsKey(table, seq, part), valeur: packed.texts }))),
  ];
}

const SPACES = ['reel', 'formation'] as const;

function stubOf(module: ModuleDefinition, row: DigestRow): OrderStub {
  const stub: OrderStub = { id: row.id };
  for (const key of ['modifie_le', module.triDefaut.colonne]) if (key in row) stub[key] = row[key];
  return stub;
}

/** Whether records deleted and put (already netted) change the first rows that `mark` tells of. */
function movesFirstRows(
  space: DigestSpace,
  mark: FirstRowsMark,
  order: (a: RecordValues, b: RecordValues) => number,
  deleted: readonly string[],
  put: readonly DigestRow[],
): boolean {
  const held = new Set(mark.ordre.map((stub) => stub.id));
  if (deleted.some((id) => held.has(id))) return true;
  const last = mark.ordre[mark.ordre.length - 1] ?? null;
  return put.some(
    (row) =>
      held.has(row.id) ||
      (spaceOf(row) === space && (mark.complet || (last !== null && order(row, last) < 0))),
  );
}

/**
 * Moves the first rows of one space by the records deleted and put (already netted); the rows kept
 * may be stubs, as only their order is read.
 */
function moveFirstRows<T extends RecordValues & { id: string }>(
  module: ModuleDefinition,
  space: DigestSpace,
  kept: { lignes: readonly T[]; complet: boolean },
  deleted: readonly string[],
  put: readonly T[],
): { lignes: T[]; complet: boolean } | null {
  const touched = new Set([...deleted, ...put.map((r) => r.id)]);
  const order = defaultOrder(module);
  const lignes = kept.lignes.filter((r) => !touched.has(r.id));
  let complet = kept.complet;
  for (const row of put) {
    if (spaceOf(row) !== space) continue;
    const last = lignes[lignes.length - 1];
    if (!complet && (last === undefined || order(row, last) >= 0)) continue;
    let lo = 0;
    let hi = lignes.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (order(lignes[mid] as T, row) <= 0) lo = mid + 1;
      else hi = mid;
    }
    lignes.splice(lo, 0, row);
  }
  if (lignes.length > FIRST_KEPT) {
    lignes.length = FIRST_KEPT;
    complet = false;
  }
  return !complet && lignes.length < FIRST_SCREEN_ROWS ? null : { lignes, complet };
}

/** The first rows of each space, in the default order, from the whole register. */
function firstRowsOf(module: ModuleDefinition, state: DigestState): Record<DigestSpace, FirstRows> {
  const order = defaultOrder(module);
  const out = {} as Record<DigestSpace, FirstRows>;
  for (const space of SPACES) {
    const rows = [...state.values()].filter((r) => spaceOf(r) === space);
    rows.sort(order);
    out[space] = { lignes: rows.slice(0, FIRST_KEPT), complet: rows.length <= FIRST_KEPT };
  }
  return out;
}

async function headIn(meta: IDBObjectStore, table: string): Promise<DigestHead | undefined> {
  const entry = (await result(meta.get(digestHeadKey(table)))) as Entry | undefined;
  return isHead(entry?.valeur) ? entry.valeur : undefined;
}

/** Writes the first rows of both spaces, in place of any, and answers what the head keeps of them. */
async function putFirstRows(
  meta: IDBObjectStore,
  module: ModuleDefinition,
  first: Record<DigestSpace, FirstRows | null>,
): Promise<Record<DigestSpace, FirstRowsMark | null>> {
  const marks: Record<DigestSpace, FirstRowsMark | null> = { reel: null, formation: null };
  const written: Promise<unknown>[] = [quiet(result(meta.delete(firstRowsRange(module.table))))];
  for (const space of SPACES) {
    const rows = first[space];
    if (!rows) continue;
    for (const row of rows.lignes)
      written.push(quiet(result(meta.put({ cle: firstRowKey(module.table, space, row.id), valeur: row }))));
    marks[space] = { ordre: rows.lignes.map((row) => stubOf(module, row)), complet: rows.complet };
  }
  await Promise.all(written);
  return marks;
}

/**
 * Moves the first rows of one space by a write, writing only the rows that enter or change and
 * deleting those that leave; answers what the head keeps of them.
 */
function moveFirstRowsIn(
  meta: IDBObjectStore,
  module: ModuleDefinition,
  space: DigestSpace,
  mark: FirstRowsMark,
  deleted: readonly string[],
  put: readonly DigestRow[],
  written: Promise<unknown>[],
): FirstRowsMark | null {
  const table = module.table;
  const kept = { lignes: mark.ordre, complet: mark.complet };
  const moved = moveFirstRows<OrderStub>(module, space, kept, deleted, put);
  if (!moved) {
    written.push(quiet(result(meta.delete(firstRowsRange(table, space)))));
    return null;
  }
  const entered = new Set<OrderStub>(put);
  const staying = new Set(moved.lignes.map((row) => row.id));
  for (const stub of mark.ordre)
    if (!staying.has(stub.id)) written.push(quiet(result(meta.delete(firstRowKey(table, space, stub.id)))));
  for (const row of moved.lignes)
    if (entered.has(row))
      written.push(quiet(result(meta.put({ cle: firstRowKey(table, space, row.id), valeur: row }))));
  return {
    ordre: moved.lignes.map((row) => (entered.has(row) ? stubOf(module, row as DigestRow) : row)),
    complet: moved.complet,
  };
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
  const latest = new Map<string, DigestRow>();
  for (const record of put) {
    const row = standingRow(module, record);
    latest.delete(row.id);
    latest.set(row.id, row);
  }
  const gone = [...new Set(deleted.map(String))].filter((id) => !latest.has(id));
  const rows = [...latest.values()];
  const size = rows.length + gone.length;

  // The write's own chunks, after every other: nothing already written is read or rewritten.
  let seq = head.suivant;
  const written: Promise<unknown>[] = [];
  for (let at = 0; at < Math.max(rows.length, 1); at += CHUNK_ROWS) {
    const packed = packChunk(rows.slice(at, at + CHUNK_ROWS), at === 0 ? gone : []);
    written.push(...putChunk(meta, table, packed, seq));
    seq++;
  }

  // The first rows are read and rewritten only when the write moves them.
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

/** Writes `state` as the base of the digest, below chunk `below` and every later one. */
async function writeBaseIn(
  meta: IDBObjectStore,
  table: string,
  module: ModuleDefinition,
  state: DigestState,
  head: DigestHead,
  below: number,
): Promise<void> {
  // Chunks at and after `below` were written after the state was read: apply them for the first
  // rows, and keep them, so that they apply over the base as well.
  const [later, laterTexts] = (await Promise.all([
    result(meta.getAll(chunksFrom(table, below))),
    result(meta.getAll(chunksFrom(table, below, TEXTS_PREFIX))),
  ])) as [Entry[], Entry[]];
  const textsOf = new Map(laterTexts.map((e) => [e.cle.slice(TEXTS_PREFIX.length), e.valeur]));
  let laterRows = 0;
  for (const entry of later) {
    if (!isChunk(entry.valeur)) continue;
    const rows = applyChunk(state, entry.valeur);
    const texts = textsOf.get(entry.cle.slice(PREFIX.length));
    if (isTexts(texts)) applyTexts(rows, texts);
    laterRows += rows.length + entry.valeur.supprimes.length;
  }
  await Promise.all(deleteChunks(meta, table, below));
  const rows = [...state.values()];
  const written: Promise<unknown>[] = [];
  for (let at = 0, part = 0; at < rows.length; at += CHUNK_ROWS, part++)
    written.push(...putChunk(meta, table, packChunk(rows.slice(at, at + CHUNK_ROWS), []), below - 1, part));
  await Promise.all(written);
  const next: DigestHead = {
    ...head,
    pret: true,
    lignes: rows.length + laterRows,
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
    const row = standingRow(module, record);
    state.set(row.id, row);
  }
  await Promise.all(deleteChunks(meta, table));
  const head: DigestHead = {
    format: FORMAT,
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
  /** The register's rows (both spaces). */
  rows: DigestRow[];
  /**
   * Settles once every row stands for its record in searches (its search text read); until then a
   * row's text is not known. Never rejects: a row whose text cannot be read is searched by its values.
   */
  searchable: Promise<void>;
}

/** When a read writes the live rows back as a base: much superseded content, or first rows lost. */
function worthCompacting(head: DigestHead, live: number, chunks: number): boolean {
  return (
    head.lignes > 2 * live + 2 * CHUNK_ROWS ||
    chunks > (live / 1000) * CHUNKS_PER_THOUSAND + 50 ||
    // Deletions left too few first rows to show: the base written brings them back.
    head.premiers.reel === null ||
    head.premiers.formation === null
  );
}

interface DigestRead {
  head: DigestHead;
  state: DigestState;
  chunks: number;
  /**
   * Settles once the texts, read after the rows in the same transaction, are given to the rows:
   * true when every row got its own.
   */
  texts: Promise<boolean>;
}

/**
 * Reads the digest in one transaction: the rows first, answered as soon as they are applied, then
 * the search texts, which the engine reads meanwhile. Null while the store has no digest.
 */
function readState(store: LocalStore, table: string): Promise<DigestRead | null> {
  return new Promise((answer, fail) => {
    let answered = false;
    const texts = inTransaction(store, ['meta'], 'readonly', async (tx) => {
      const meta = tx.objectStore('meta');
      const textsRead = quiet(
        result(meta.getAll(chunkRange(table, undefined, TEXTS_PREFIX))) as Promise<Entry[]>,
      );
      const [head, entries] = await Promise.all([
        headIn(meta, table),
        result(meta.getAll(chunkRange(table))) as Promise<Entry[]>,
      ]);
      if (!head?.pret) {
        answered = true;
        answer(null);
        return;
      }
      const state: DigestState = new Map();
      const rowsOf = new Map<string, DigestRow[]>();
      for (const entry of entries)
        if (isChunk(entry.valeur))
          rowsOf.set(entry.cle.slice(PREFIX.length), applyChunk(state, entry.valeur));
      const read: DigestRead = { head, state, chunks: entries.length, texts: Promise.resolve(false) };
      let settle: (whole: boolean) => void = () => undefined;
      read.texts = new Promise((done) => (settle = done));
      answered = true;
      answer(read);
      let given = 0;
      try {
        for (const entry of await textsRead) {
          const rows = rowsOf.get(entry.cle.slice(TEXTS_PREFIX.length));
          if (rows && isTexts(entry.valeur) && applyTexts(rows, entry.valeur)) given++;
        }
      } finally {
        settle(given === rowsOf.size);
      }
    });
    texts.catch((error: unknown) => {
      if (!answered) fail(error);
    });
  });
}

/**
 * Writes the live rows back as a base when much of the digest is superseded (never fails). Only
 * once every row's text is known: the base holds the texts too.
 */
async function compact(store: LocalStore, table: string, read: DigestRead): Promise<void> {
  // Chunks before the next one when the digest was read are wholly in the state read.
  const below = read.head.suivant;
  try {
    await inTransaction(store, ['meta'], 'readwrite', async (tx) => {
      const meta = tx.objectStore('meta');
      const head = await headIn(meta, table);
      if (!head?.pret) return;
      await writeBaseIn(meta, table, moduleByTable(table), read.state, head, below);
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
      await Promise.all([...deleteChunks(meta, table), quiet(result(meta.delete(firstRowsRange(table))))]);
      head = {
        format: FORMAT,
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
        const row = standingRow(module, record);
        state.set(row.id, row);
      }
      read += chunk.length;
      progress?.(read);
    }),
  );
  await inTransaction(store, ['meta'], 'readwrite', async (tx) => {
    const meta = tx.objectStore('meta');
    const head = await headIn(meta, table);
    if (head) await writeBaseIn(meta, table, module, state, head, Math.max(1, below));
  });
  return state;
}

const loads = new WeakMap<LocalStore, Map<string, Promise<LoadedDigest>>>();

/**
 * The rows of the register of `table` (both spaces), from its digest, built first when the store
 * has none; their search texts follow (`searchable`). Registers of one store share one read; a
 * later call reads again.
 */
export function loadDigest(
  store: LocalStore,
  table: string,
  progress?: DigestProgress,
): Promise<LoadedDigest> {
  let pending = loads.get(store);
  if (!pending) {
    pending = new Map();
    loads.set(store, pending);
  }
  const running = pending.get(table);
  if (running) return running;
  const load = (async (): Promise<LoadedDigest> => {
    const read = await readState(store, table);
    if (!read) {
      const state = await build(store, table, progress);
      return { rows: [...state.values()], searchable: Promise.resolve() };
    }
    const rows = [...read.state.values()];
    const searchable = read.texts.then((whole) => {
      // A base holds the texts too: it is written only when every row's text was read.
      if (whole && worthCompacting(read.head, read.state.size, read.chunks)) void compact(store, table, read);
    });
    return { rows, searchable };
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
