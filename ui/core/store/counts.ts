/**
 * Record counts without reading records. A store's `count()` is instant, but the dashboard leaves
 * training records out and they carry no index; so the number of training records per store is
 * kept in the `meta` entry "compteurs_formation" and moved by every write, inside the write's own
 * transaction. A missing entry is rebuilt once by reading the stores.
 */
import { CATALOGUE } from '../catalogue/catalogue';
import { inTransaction, result, type LocalStore } from './database';

export const TRAINING_COUNTS_KEY = 'compteurs_formation';

type TrainingCounts = Record<string, number>;

/** True for a record written in training mode. */
export function isTrainingRecord(record: unknown): boolean {
  return (
    typeof record === 'object' &&
    record !== null &&
    (record as { est_formation?: unknown }).est_formation === true
  );
}

function readCounts(value: unknown): TrainingCounts | undefined {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const counts: TrainingCounts = {};
  for (const [table, n] of Object.entries(value)) {
    if (typeof n === 'number' && Number.isInteger(n) && n >= 0) counts[table] = n;
  }
  return counts;
}

/**
 * Moves the training count of `table` by `delta` inside a transaction that includes `meta`. When
 * the entry does not exist yet nothing is written: the next count rebuilds it from the stores.
 */
export async function adjustTrainingCountIn(tx: IDBTransaction, table: string, delta: number): Promise<void> {
  if (delta === 0) return;
  const meta = tx.objectStore('meta');
  const entry = (await result(meta.get(TRAINING_COUNTS_KEY))) as { valeur?: unknown } | undefined;
  const counts = readCounts(entry?.valeur);
  if (!counts) return;
  counts[table] = Math.max(0, (counts[table] ?? 0) + delta);
  await result(meta.put({ cle: TRAINING_COUNTS_KEY, valeur: counts }));
}

/** Sets the training count of `table` to an exact figure (a store replaced as a whole). */
export async function setTrainingCountIn(tx: IDBTransaction, table: string, value: number): Promise<void> {
  const meta = tx.objectStore('meta');
  const entry = (await result(meta.get(TRAINING_COUNTS_KEY))) as { valeur?: unknown } | undefined;
  const counts = readCounts(entry?.valeur);
  if (!counts) return;
  counts[table] = value;
  await result(meta.put({ cle: TRAINING_COUNTS_KEY, valeur: counts }));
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
 * Per module id, the number of its records that are not training records. Reads only the stores'
 * sizes and one entry, except the first time, when the training counts are built.
 */
export async function countModuleRecords(store: LocalStore): Promise<Record<string, number>> {
  const tables = CATALOGUE.map((m) => m.table);
  const read = await inTransaction(store, [...tables, 'meta'], 'readonly', async (tx) => {
    const [sizes, entry] = await Promise.all([
      Promise.all(tables.map((t) => result(tx.objectStore(t).count()))),
      result(tx.objectStore('meta').get(TRAINING_COUNTS_KEY)) as Promise<{ valeur?: unknown } | undefined>,
    ]);
    return { sizes, training: readCounts(entry?.valeur) };
  });
  let training = read.training;
  let sizes = read.sizes;
  if (!training || tables.some((t) => training?.[t] === undefined)) {
    ({ sizes, training } = await rebuildTrainingCounts(store, tables));
  }
  const counts: Record<string, number> = {};
  CATALOGUE.forEach((m, i) => {
    counts[m.id] = Math.max(0, (sizes[i] ?? 0) - (training?.[m.table] ?? 0));
  });
  return counts;
}

async function rebuildTrainingCounts(
  store: LocalStore,
  tables: readonly string[],
): Promise<{ sizes: number[]; training: TrainingCounts }> {
  return inTransaction(store, [...tables, 'meta'], 'readwrite', async (tx) => {
    const training: TrainingCounts = {};
    const sizes: number[] = [];
    for (const table of tables) {
      const target = tx.objectStore(table);
      sizes.push(await result(target.count()));
      training[table] = await countTraining(target);
    }
    await result(tx.objectStore('meta').put({ cle: TRAINING_COUNTS_KEY, valeur: training }));
    return { sizes, training };
  });
}
