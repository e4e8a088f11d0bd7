// Over 400 lines: every kind of record write (one, many, a batch, deletions) shares one write context.
/**
 * Record operations on the module stores: the versioned upsert with idempotent replays, the bulk
 * delete that leaves tombstones, and whole-store reads and raw writes.
 */
import { isModuleTable } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { inTransaction, readInChunks, requestEach, result, type LocalStore } from './database';
import { emitRecordChanges } from './changes';
import { isTrainingRecord } from '../trainingSpace';
import { adjustCountsIn } from './counts';
import { StoreError } from './errors';
import { appendJournalIn, chainTail, sealAfter, type JournalEntry } from './journal';
import { keepDigestIn } from './registerDigest';
import { RECORD_STORES } from './schema';
import { setTombstones, storeTombstonesIn, tombstonesIn, type Tombstone } from './tombstones';

/** A module record: business fields plus the envelope. */
export interface StoredRecord extends RecordValues {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple: boolean;
  est_formation: boolean;
}

function requireModuleTable(table: string): void {
  if (!isModuleTable(table)) throw new StoreError('table_inconnue', `La table ${table} n'existe pas.`);
}

function requireRecordStore(name: string): void {
  if (!RECORD_STORES.includes(name)) {
    throw new StoreError('table_inconnue', `La table ${name} ne contient pas de fiches.`);
  }
}

function isGiven(value: unknown): boolean {
  return !(value === undefined || value === null || String(value) === '');
}

function givenText(value: unknown, fallback: () => string): string {
  return isGiven(value) ? String(value) : fallback();
}

/** True for a record that can be written as is: an object with a non-empty text `id`. */
export function isWritableRecord(value: unknown): value is RecordValues & { id: string } {
  return (
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as RecordValues).id === 'string' &&
    (value as RecordValues).id !== ''
  );
}

interface WriteContext {
  tx: IDBTransaction;
  store: LocalStore;
  table: string;
  user: string;
  training: boolean;
  now: string;
  /** Tombstones as read at the start of the transaction, updated in memory. */
  stones: Tombstone[];
  stonesChanged: boolean;
  /** The last journal entry, advanced by each append. */
  tail: JournalEntry | undefined;
  /** How the store's counts move with this transaction's writes. */
  counted: { fiches: number; formation: number };
}

/** Where `writeOne` sends a record and a journal entry to write. */
interface WriteSink {
  record(record: StoredRecord): void;
  entry(entry: JournalEntry): void;
}

/** A sink that issues each write at once in the context's transaction, its request into `pending`. */
function issuing(ctx: WriteContext, pending: Promise<unknown>[]): WriteSink {
  return {
    record: (record) => pending.push(result(ctx.tx.objectStore(ctx.table).put(record))),
    entry: (entry) => pending.push(result(ctx.tx.objectStore('journal').add(entry))),
  };
}

/** Identifier and operation of a write, drawn when the values carry none. */
function keysOf(store: LocalStore, values: RecordValues): { id: string; op: string } {
  return { id: givenText(values.id, store.newId), op: givenText(values.op_uuid, store.newId) };
}

/**
 * Makes the writes of one record for the context's transaction: next version, creation time
 * kept, its tombstone dropped and one journal entry after the current tail, handed to `sink`.
 * A replay (the record already carries this `op_uuid`) writes nothing and answers the stored
 * record. The requests are awaited by the caller, so that a batch costs one round trip, not one
 * per line; each entry carries its place in the chain, so the order in which a transaction's
 * requests are issued is not what orders the journal.
 */
function writeOne(
  ctx: WriteContext,
  values: RecordValues,
  keys: { id: string; op: string },
  existing: StoredRecord | undefined,
  sink: WriteSink,
): { record: StoredRecord; written: boolean } {
  const { store, table, training, now } = ctx;
  const { id, op } = keys;
  if (existing && existing.op_uuid === op) return { record: existing, written: false };
  const previousVersion = Number(existing?.version_enregistrement);
  const version =
    existing && Number.isInteger(previousVersion) && previousVersion >= 1 ? previousVersion + 1 : 1;
  const record: StoredRecord = {
    ...existing,
    ...values,
    id,
    op_uuid: op,
    version_enregistrement: version,
    cree_le: typeof existing?.cree_le === 'string' && existing.cree_le !== '' ? existing.cree_le : now,
    modifie_le: now,
    est_exemple:
      'est_exemple' in values
        ? values.est_exemple === true
        : existing
          ? existing.est_exemple === true
          : false,
    est_formation: training,
  };
  if (!existing) ctx.counted.fiches++;
  ctx.counted.formation += (training ? 1 : 0) - (existing && isTrainingRecord(existing) ? 1 : 0);
  sink.record(record);
  if (!training) {
    const kept = ctx.stones.filter((t) => t.table !== table || t.id !== id);
    if (kept.length !== ctx.stones.length) {
      ctx.stones = kept;
      ctx.stonesChanged = true;
    }
    const entry = sealAfter(
      store,
      ctx.tail,
      {
        utilisateur: ctx.user,
        action: existing ? 'MODIFICATION' : 'CREATION',
        cible: `${table}:${id}`,
        details: `version=${version}`,
      },
      now,
    );
    ctx.tail = entry;
    sink.entry(entry);
  }
  return { record, written: true };
}

/**
 * Issues writes through `issue`, then waits for all of them. When one fails (or issuing throws)
 * the transaction aborts and every other pending write rejects too: the first failure is the
 * answer, the others are expected and must not surface as unhandled rejections.
 */
async function allWrites(pending: Promise<unknown>[], issue: () => void): Promise<void> {
  try {
    issue();
  } finally {
    for (const write of pending) write.catch(() => undefined);
  }
  await Promise.all(pending);
}

/**
 * Runs `body` with a write context in one transaction over the table, the journal and `meta`,
 * stores the tombstones and training count it moved, and announces the records it wrote once
 * the transaction has committed.
 */
async function writeRecords<T>(
  store: LocalStore,
  table: string,
  user: string,
  training: boolean,
  body: (ctx: WriteContext) => Promise<{ value: T; written: StoredRecord[] }>,
): Promise<T> {
  requireModuleTable(table);
  const now = store.now().toISOString();
  const outcome = await inTransaction(store, [table, 'journal', 'meta'], 'readwrite', async (tx) => {
    // The two reads go out together: a write is on the path of every save.
    const [stones, tail] = await Promise.all([
      training ? Promise.resolve([]) : tombstonesIn(tx.objectStore('meta')),
      training ? Promise.resolve(undefined) : chainTail(tx),
    ]);
    const ctx: WriteContext = {
      tx,
      store,
      table,
      user,
      training,
      now,
      stones,
      stonesChanged: false,
      tail,
      counted: { fiches: 0, formation: 0 },
    };
    const done = await body(ctx);
    if (ctx.stonesChanged) await storeTombstonesIn(tx.objectStore('meta'), ctx.stones);
    await adjustCountsIn(tx, table, ctx.counted);
    await keepDigestIn(tx, table, done.written, []);
    return done;
  });
  emitRecordChanges(store, [{ table, put: outcome.written, deleted: [] }]);
  return outcome.value;
}

/**
 * Creates or updates a record: next version, creation time kept, tombstone of the record removed
 * and one journal entry, in one transaction. A write whose `op_uuid` is already the record's is a
 * replay and changes nothing. Training writes touch neither tombstones nor the journal.
 */
export function upsert(
  store: LocalStore,
  table: string,
  values: RecordValues,
  user: string,
  training = false,
): Promise<StoredRecord> {
  return writeRecords(store, table, user, training, async (ctx) => {
    const keys = keysOf(store, values);
    const existing = (await result(ctx.tx.objectStore(table).get(keys.id))) as StoredRecord | undefined;
    const pending: Promise<unknown>[] = [];
    let one: { record: StoredRecord; written: boolean } | undefined;
    await allWrites(pending, () => {
      one = writeOne(ctx, values, keys, existing, issuing(ctx, pending));
    });
    const { record, written } = one as { record: StoredRecord; written: boolean };
    return { value: record, written: written ? [record] : [] };
  });
}

function byId(a: { id: string }, b: { id: string }): number {
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/**
 * Issues a batch's puts of records and adds of journal entries, each kind in identifier order
 * (a stable sort: two writes of one record keep their order). Identifiers are random, so writes
 * in line order land all over the stores' trees; in key order they follow each other through it,
 * and WebKitGTK's store takes about a fifth less time over them.
 */
function issueInKeyOrder(
  ctx: WriteContext,
  records: StoredRecord[],
  entries: JournalEntry[],
  pending: Promise<unknown>[],
): void {
  const target = ctx.tx.objectStore(ctx.table);
  for (const record of records.sort(byId)) pending.push(result(target.put(record)));
  const journal = ctx.tx.objectStore('journal');
  for (const entry of entries.sort(byId)) pending.push(result(journal.add(entry)));
}

/**
 * Upserts a list of records in one transaction, each exactly as `upsert` would (version,
 * tombstone, one journal entry), the journal entries in list order. All or none.
 */
export function upsertMany(
  store: LocalStore,
  table: string,
  list: readonly RecordValues[],
  user: string,
  training = false,
): Promise<StoredRecord[]> {
  return writeRecords(store, table, user, training, async (ctx) => {
    const keys = list.map((values) => keysOf(store, values));
    const target = ctx.tx.objectStore(table);
    // A line without an identifier gets a new one: there is no stored record to read for it.
    const stored = (await Promise.all(
      keys.map((k, i) => (isGiven(list[i]?.id) ? result(target.get(k.id)) : undefined)),
    )) as (StoredRecord | undefined)[];
    // A record written earlier in the batch is the one a later line of the same id builds on.
    const current = new Map<string, StoredRecord | undefined>();
    const records: StoredRecord[] = [];
    const written: StoredRecord[] = [];
    const gathered = { records: [] as StoredRecord[], entries: [] as JournalEntry[] };
    const sink: WriteSink = {
      record: (record) => gathered.records.push(record),
      entry: (entry) => gathered.entries.push(entry),
    };
    const pending: Promise<unknown>[] = [];
    await allWrites(pending, () => {
      list.forEach((values, i) => {
        const k = keys[i] as { id: string; op: string };
        const existing = current.has(k.id) ? current.get(k.id) : stored[i];
        const one = writeOne(ctx, values, k, existing, sink);
        current.set(k.id, one.record);
        records.push(one.record);
        if (one.written) written.push(one.record);
      });
      issueInKeyOrder(ctx, gathered.records, gathered.entries, pending);
    });
    return { value: records, written };
  });
}

/**
 * Writes to several module stores inside one caller's transaction (which includes those stores,
 * `journal` and `meta`), sharing one journal tail and one tombstone list: upserts exactly as
 * `upsert` makes them and deletions as `bulkDelete` makes them, journal entries in call order.
 * `finish` waits for every request and stores the tombstones and counts the writes moved.
 */
export class RecordBatch {
  private readonly counted = new Map<string, { fiches: number; formation: number }>();
  private readonly pending: Promise<unknown>[] = [];
  /** What the batch wrote, per store, for the announcement after the commit. */
  readonly changes = new Map<string, { put: StoredRecord[]; deleted: string[] }>();

  private constructor(private readonly ctx: WriteContext) {}

  /** Reads the journal tail and the tombstones at the start of the caller's transaction. */
  static async open(tx: IDBTransaction, store: LocalStore, now: string): Promise<RecordBatch> {
    const [stones, tail] = await Promise.all([tombstonesIn(tx.objectStore('meta')), chainTail(tx)]);
    return new RecordBatch({
      tx,
      store,
      table: '',
      user: '',
      training: false,
      now,
      stones,
      stonesChanged: false,
      tail,
      counted: { fiches: 0, formation: 0 },
    });
  }

  private at(table: string, user: string): void {
    requireModuleTable(table);
    let counted = this.counted.get(table);
    if (!counted) {
      counted = { fiches: 0, formation: 0 };
      this.counted.set(table, counted);
    }
    Object.assign(this.ctx, { table, user, counted });
  }

  private changesOf(table: string): { put: StoredRecord[]; deleted: string[] } {
    let change = this.changes.get(table);
    if (!change) {
      change = { put: [], deleted: [] };
      this.changes.set(table, change);
    }
    return change;
  }

  /** Issues an upsert over `existing` (the record as stored now, read by the caller). */
  upsert(
    table: string,
    values: RecordValues,
    user: string,
    existing: StoredRecord | undefined,
  ): StoredRecord {
    this.at(table, user);
    const from = this.pending.length;
    const one = writeOne(
      this.ctx,
      values,
      keysOf(this.ctx.store, values),
      existing,
      issuing(this.ctx, this.pending),
    );
    this.quiet(from);
    if (one.written) {
      // What the batch announces and keeps in the digest is what stays of each record.
      const change = this.changesOf(table);
      change.deleted = change.deleted.filter((gone) => gone !== one.record.id);
      change.put.push(one.record);
    }
    return one.record;
  }

  /** Issues the deletion of one record (`existing`: as stored now, or undefined), its tombstone and entry. */
  delete(table: string, id: string, user: string, existing: StoredRecord | undefined): void {
    this.at(table, user);
    const { ctx } = this;
    const from = this.pending.length;
    if (existing !== undefined) {
      ctx.counted.fiches--;
      if (isTrainingRecord(existing)) ctx.counted.formation--;
    }
    this.pending.push(result(ctx.tx.objectStore(table).delete(id)));
    ctx.stones = setTombstones(ctx.stones, [{ table, id, deleted_at: ctx.now, deleted_by: user }]);
    ctx.stonesChanged = true;
    const entry = sealAfter(
      ctx.store,
      ctx.tail,
      { utilisateur: user, action: 'SUPPRESSION_GROUPEE', cible: table, details: 'nb=1' },
      ctx.now,
    );
    ctx.tail = entry;
    this.pending.push(result(ctx.tx.objectStore('journal').add(entry)));
    this.quiet(from);
    const change = this.changesOf(table);
    change.put = change.put.filter((r) => r.id !== id);
    change.deleted.push(id);
  }

  /**
   * When one write fails the transaction aborts and every other pending write rejects too: only
   * `finish` answers, with the first failure; the others must not surface as unhandled rejections.
   */
  private quiet(from: number): void {
    for (const write of this.pending.slice(from)) write.catch(() => undefined);
  }

  /** Waits for the issued writes, then stores the tombstones and counts they moved. */
  async finish(): Promise<void> {
    await Promise.all(this.pending);
    if (this.ctx.stonesChanged) await storeTombstonesIn(this.ctx.tx.objectStore('meta'), this.ctx.stones);
    for (const [table, counted] of this.counted) await adjustCountsIn(this.ctx.tx, table, counted);
    for (const [table, change] of this.changes)
      await keepDigestIn(this.ctx.tx, table, change.put, change.deleted);
  }
}

/**
 * Deletes the given records, leaves one tombstone per identifier and journals the deletion, in one
 * transaction; returns the number of identifiers given.
 */
export async function bulkDelete(
  store: LocalStore,
  table: string,
  ids: readonly string[],
  user: string,
): Promise<number> {
  requireModuleTable(table);
  if (ids.length === 0) return 0;
  const keys = ids.map(String);
  const now = store.now().toISOString();
  await inTransaction(store, [table, 'journal', 'meta'], 'readwrite', async (tx) => {
    const records = tx.objectStore(table);
    const counted = { fiches: 0, formation: 0 };
    await requestEach([...new Set(keys)], (id) => {
      const request = records.get(id);
      request.addEventListener('success', () => {
        if (request.result === undefined) return;
        counted.fiches--;
        if (isTrainingRecord(request.result)) counted.formation--;
      });
      return request;
    });
    await requestEach(keys, (id) => records.delete(id));
    const meta = tx.objectStore('meta');
    const stones = keys.map((id) => ({ table, id, deleted_at: now, deleted_by: user }));
    await storeTombstonesIn(meta, setTombstones(await tombstonesIn(meta), stones));
    await adjustCountsIn(tx, table, counted);
    await keepDigestIn(tx, table, [], keys);
    await appendJournalIn(
      tx,
      store,
      { utilisateur: user, action: 'SUPPRESSION_GROUPEE', cible: table, details: `nb=${keys.length}` },
      now,
    );
  });
  emitRecordChanges(store, [{ table, put: [], deleted: keys }]);
  return keys.length;
}

/** Every record of a module store, `comptes` or `formation`, in no particular order. */
export async function readAll<T = StoredRecord>(store: LocalStore, storeName: string): Promise<T[]> {
  requireRecordStore(storeName);
  return await inTransaction(store, [storeName], 'readonly', async (tx) => {
    return (await result(tx.objectStore(storeName).getAll())) as T[];
  });
}

/**
 * Every record of a store, as `readAll`, read in chunks of `size` in key order in one transaction.
 * `each` sees every chunk while the engine reads the next one, so that work over the records
 * overlaps the read instead of following it.
 */
export async function readAllInChunks<T = StoredRecord>(
  store: LocalStore,
  storeName: string,
  each: (chunk: readonly T[]) => void,
  size = 10_000,
): Promise<T[]> {
  requireRecordStore(storeName);
  const all: T[] = [];
  await inTransaction(store, [storeName], 'readonly', (tx) =>
    readInChunks<T>(tx, storeName, size, (chunk) => {
      for (const record of chunk) all.push(record);
      each(chunk);
    }),
  );
  return all;
}

/** Beyond this many identifiers, reading the whole store is sooner than reading them one by one. */
const BY_ID_READS = 5000;

/**
 * The records of a module store with these identifiers, in the same order (undefined for an
 * identifier the store does not hold), read in one transaction.
 */
export async function readRecordsById(
  store: LocalStore,
  storeName: string,
  ids: readonly string[],
): Promise<(StoredRecord | undefined)[]> {
  requireRecordStore(storeName);
  if (ids.length === 0) return [];
  if (ids.length > BY_ID_READS) {
    const byId = new Map<string, StoredRecord>();
    await readAllInChunks<StoredRecord>(store, storeName, (chunk) => {
      for (const record of chunk) byId.set(String(record.id), record);
    });
    return ids.map((id) => byId.get(id));
  }
  return inTransaction(store, [storeName], 'readonly', async (tx) => {
    const target = tx.objectStore(storeName);
    const found: (StoredRecord | undefined)[] = new Array<StoredRecord | undefined>(ids.length);
    await requestEach(
      ids.map((id, at) => ({ id, at })),
      ({ id, at }) => {
        const request = target.get(id);
        request.addEventListener('success', () => {
          found[at] = request.result as StoredRecord | undefined;
        });
        return request;
      },
    );
    return found;
  });
}

/**
 * Writes records exactly as given (no envelope change, no journal, no tombstone), all or none;
 * refuses the whole list when one element has no text `id`.
 */
export async function putRaw(
  store: LocalStore,
  storeName: string,
  records: readonly unknown[],
): Promise<void> {
  requireRecordStore(storeName);
  if (!records.every(isWritableRecord)) {
    throw new StoreError('fiche_invalide', 'Une fiche à enregistrer ne porte pas d’identifiant.');
  }
  if (records.length === 0) return;
  const module = isModuleTable(storeName);
  await inTransaction(store, module ? [storeName, 'meta'] : [storeName], 'readwrite', async (tx) => {
    const target = tx.objectStore(storeName);
    if (!module) return requestEach(records, (r) => target.put(r));
    // A raw write may turn a record into a training one or back: the count follows.
    // The last record of an id is the one that stays.
    const last = new Map(records.map((r) => [r.id, r]));
    const counted = { fiches: 0, formation: 0 };
    await requestEach([...last.values()], (r) => {
      const request = target.get(r.id);
      request.addEventListener('success', () => {
        if (request.result === undefined) counted.fiches++;
        counted.formation += (isTrainingRecord(r) ? 1 : 0) - (isTrainingRecord(request.result) ? 1 : 0);
      });
      return request;
    });
    await requestEach(records, (r) => target.put(r));
    await adjustCountsIn(tx, storeName, counted);
    await keepDigestIn(tx, storeName, records, []);
  });
  emitRecordChanges(store, [{ table: storeName, put: records, deleted: [] }]);
}
