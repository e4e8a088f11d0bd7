/**
 * Record counts without reading records. The `meta` entry "compteurs_fiches" holds, per module
 * store, its number of records and how many of them are training records (which the dashboard
 * leaves out); every write moves them inside its own transaction. A store's `count()` is not used:
 * some engines walk the whole store to answer it. A missing entry is rebuilt once from the stores.
 */
import { CATALOGUE } from '../catalogue/catalogue';
import { randomUuid } from '../secrets';
import { isTrainingRecord } from '../trainingSpace';
import { inTransaction, result, type LocalStore } from './database';

export const COUNTS_KEY = 'compteurs_fiches';

/** Records of one store, and how many of them are training records. */
export interface StoreCount {
  fiches: number;
  formation: number;
  /**
   * Writes to the store since `epoque` (drawn when the counts were built): every write moves it,
   * so that what was kept of the store at one stamp is known to be current while it stays.
   */
  ecritures?: number;
  epoque?: string;
}

type Counts = Record<string, StoreCount>;

function isCount(value: unknown): value is StoreCount {
  if (typeof value !== 'object' || value === null) return false;
  const { fiches, formation } = value as Record<string, unknown>;
  return [fiches, formation].every((n) => typeof n === 'number' && Number.isInteger(n) && n >= 0);
}

function readCounts(value: unknown): Counts | undefined {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const counts: Counts = {};
  for (const [table, count] of Object.entries(value)) if (isCount(count)) counts[table] = { ...count };
  return counts;
}

async function countsIn(tx: IDBTransaction): Promise<Counts | undefined> {
  const entry = (await result(tx.objectStore('meta').get(COUNTS_KEY))) as { valeur?: unknown } | undefined;
  return readCounts(entry?.valeur);
}

/**
 * Moves the counts of `table` inside a transaction that includes `meta`. When the entry does not
 * exist yet nothing is written: the next count rebuilds it from the stores.
 */
export async function adjustCountsIn(
  tx: IDBTransaction,
  table: string,
  delta: Partial<StoreCount>,
): Promise<void> {
  const fiches = delta.fiches ?? 0;
  const formation = delta.formation ?? 0;
  const counts = await countsIn(tx);
  const current = counts?.[table];
  if (!counts || !current) return;
  counts[table] = {
    fiches: Math.max(0, current.fiches + fiches),
    formation: Math.max(0, current.formation + formation),
    ...nextStamp(current),
  };
  await result(tx.objectStore('meta').put({ cle: COUNTS_KEY, valeur: counts }));
}

/** The write stamp after one more write. */
function nextStamp(current: StoreCount | undefined): Pick<StoreCount, 'ecritures' | 'epoque'> {
  const ecritures = current?.ecritures;
  const known =
    typeof ecritures === 'number' && Number.isSafeInteger(ecritures) && typeof current?.epoque === 'string';
  return known
    ? { ecritures: (ecritures as number) + 1, epoque: current?.epoque }
    : { ecritures: 0, epoque: randomUuid() };
}

/**
 * The stamp of the writes to `table` as of this transaction (which includes `meta`): it moves at
 * every write of the store's records; undefined while the counts are not kept.
 */
export async function writeStampIn(tx: IDBTransaction, table: string): Promise<string | undefined> {
  const count = (await countsIn(tx))?.[table];
  if (typeof count?.epoque !== 'string' || typeof count.ecritures !== 'number') return undefined;
  return `${count.epoque}:${count.ecritures}`;
}

/** Sets the counts of `table` to exact figures (a store replaced as a whole). */
export async function setCountsIn(tx: IDBTransaction, table: string, count: StoreCount): Promise<void> {
  const counts = await countsIn(tx);
  if (!counts) return;
  counts[table] = { fiches: count.fiches, formation: count.formation, ...nextStamp(counts[table]) };
  await result(tx.objectStore('meta').put({ cle: COUNTS_KEY, valeur: counts }));
}

/**
 * For a write that cannot tell how the counts move (records replaced wholesale): drops the entry
 * inside the write's transaction, and the next count rebuilds it from the stores.
 */
export async function forgetCountsIn(tx: IDBTransaction): Promise<void> {
  await result(tx.objectStore('meta').delete(COUNTS_KEY));
}

function countTraining(store: IDBObjectStore): Promise<number> {
  return new Promise((resolve, reject) => {
    let n = 0;
    const request = store.openCursor();
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) return resolve(n);
      if (isTrainingRecord(cursor.value)) n++;
      cursor.continue();
    };
  });
}

/**
 * Per module id, the number of its records that are not training records. Reads one entry, except
 * the first time, when the counts are built from the stores.
 */
export async function countModuleRecords(store: LocalStore): Promise<Record<string, number>> {
  const tables = CATALOGUE.map((m) => m.table);
  let counts = await inTransaction(store, ['meta'], 'readonly', countsIn);
  if (!counts || tables.some((t) => counts?.[t] === undefined)) counts = await rebuildCounts(store, tables);
  const out: Record<string, number> = {};
  for (const m of CATALOGUE) {
    const count = counts[m.table];
    out[m.id] = count ? Math.max(0, count.fiches - count.formation) : 0;
  }
  return out;
}

function rebuildCounts(store: LocalStore, tables: readonly string[]): Promise<Counts> {
  return inTransaction(store, [...tables, 'meta'], 'readwrite', async (tx) => {
    const counts: Counts = {};
    for (const table of tables) {
      const target = tx.objectStore(table);
      counts[table] = {
        fiches: await result(target.count()),
        formation: await countTraining(target),
        ...nextStamp(undefined),
      };
    }
    await result(tx.objectStore('meta').put({ cle: COUNTS_KEY, valeur: counts }));
    return counts;
  });
}

/**
 * The kept number of records of `table` in one space (training records when `training`), without
 * rebuilding the counts when they are not kept yet (then undefined).
 */
export async function keptRecordCount(
  store: LocalStore,
  table: string,
  training: boolean,
): Promise<number | undefined> {
  const counts = await inTransaction(store, ['meta'], 'readonly', countsIn);
  const count = counts?.[table];
  if (!count) return undefined;
  return training ? count.formation : Math.max(0, count.fiches - count.formation);
}
