/**
 * Tombstones record deletions so that they reach other installations. The list lives in the
 * `meta` entry "tombstones_sync": first-insertion order, one entry per (table, id), at most 2000.
 */
import { CATALOGUE, isModuleTable } from '../catalogue/catalogue';
import { emitRecordChanges } from './changes';
import { adjustCountsIn } from './counts';
import { isTrainingRecord } from '../trainingSpace';
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn } from './journal';
import { keepDigestIn } from './registerDigest';

export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
  [extra: string]: unknown;
}

export const TOMBSTONES_KEY = 'tombstones_sync';
export const TOMBSTONE_CAP = 2000;

function pairKey(t: { table: string; id: string }): string {
  return `${t.table}\u0000${t.id}`;
}

/** True for an object that names a pair (table, id); anything else cannot be merged. */
export function isTombstone(value: unknown): value is Tombstone {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const t = value as Record<string, unknown>;
  return typeof t.table === 'string' && typeof t.id === 'string';
}

/**
 * The list with each given tombstone set: an entry of the same pair is replaced in place, a new
 * pair is appended; the oldest entries beyond the cap are dropped.
 */
export function setTombstones(list: readonly Tombstone[], received: readonly Tombstone[]): Tombstone[] {
  const next = [...list];
  const positions = new Map<string, number>();
  next.forEach((t, i) => positions.set(pairKey(t), i));
  for (const t of received) {
    const at = positions.get(pairKey(t));
    if (at === undefined) {
      positions.set(pairKey(t), next.length);
      next.push(t);
    } else {
      next[at] = t;
    }
  }
  return next.length > TOMBSTONE_CAP ? next.slice(next.length - TOMBSTONE_CAP) : next;
}

/** Reads the stored list inside a transaction over `meta`; a missing or malformed entry reads as empty. */
export async function tombstonesIn(meta: IDBObjectStore): Promise<Tombstone[]> {
  const entry = (await result(meta.get(TOMBSTONES_KEY))) as { valeur?: unknown } | undefined;
  return Array.isArray(entry?.valeur) ? entry.valeur.filter(isTombstone) : [];
}

/** Stores the list inside a transaction over `meta`. */
export async function storeTombstonesIn(meta: IDBObjectStore, list: readonly Tombstone[]): Promise<void> {
  await result(meta.put({ cle: TOMBSTONES_KEY, valeur: list }));
}

/** The stored tombstone list (empty when missing or malformed). */
export function readTombstones(store: LocalStore): Promise<Tombstone[]> {
  return inTransaction(store, ['meta'], 'readonly', (tx) => tombstonesIn(tx.objectStore('meta')));
}

/** Merges received tombstones into the stored list and returns the new list. */
export function mergeTombstones(store: LocalStore, received: unknown): Promise<Tombstone[]> {
  const valid = Array.isArray(received) ? received.filter(isTombstone) : [];
  return inTransaction(store, ['meta'], 'readwrite', async (tx) => {
    const meta = tx.objectStore('meta');
    const next = setTombstones(await tombstonesIn(meta), valid);
    await storeTombstonesIn(meta, next);
    return next;
  });
}

/**
 * Deletes the local records named by received tombstones (a tombstone always wins), merges the
 * list and journals the count, all in one transaction; returns the number of records deleted.
 */
/**
 * Inside a transaction over the module stores, `meta` and `journal`: deletes the records the
 * tombstones name (moving the counts), stores the tombstones and journals "SYNC_TOMBSTONES" when
 * anything went. Answers the deleted identifiers per store, to announce once committed.
 */
export async function applyTombstonesIn(
  tx: IDBTransaction,
  store: LocalStore,
  valid: readonly Tombstone[],
  user: string,
): Promise<Map<string, string[]>> {
  const removed = new Map<string, string[]>();
  let deleted = 0;
  for (const t of valid) {
    if (!isModuleTable(t.table) || t.id === '') continue;
    const records = tx.objectStore(t.table);
    const existing: unknown = await result(records.get(t.id));
    if (existing !== undefined) {
      await result(records.delete(t.id));
      await adjustCountsIn(tx, t.table, { fiches: -1, formation: isTrainingRecord(existing) ? -1 : 0 });
      removed.set(t.table, [...(removed.get(t.table) ?? []), t.id]);
      deleted++;
    }
  }
  for (const [table, ids] of removed) await keepDigestIn(tx, table, [], ids);
  const meta = tx.objectStore('meta');
  await storeTombstonesIn(meta, setTombstones(await tombstonesIn(meta), valid));
  if (deleted > 0) {
    await appendJournalIn(tx, store, {
      utilisateur: user,
      action: 'SYNC_TOMBSTONES',
      cible: 'sync_locale',
      details: `nb=${deleted}`,
    });
  }
  return removed;
}

export async function applyTombstones(store: LocalStore, received: unknown, user: string): Promise<number> {
  if (!Array.isArray(received) || received.length === 0) return 0;
  const valid = received.filter(isTombstone);
  const tables = CATALOGUE.map((m) => m.table);
  let removed = new Map<string, string[]>();
  const total = await inTransaction(store, [...tables, 'meta', 'journal'], 'readwrite', async (tx) => {
    removed = await applyTombstonesIn(tx, store, valid, user);
    return [...removed.values()].reduce((n, ids) => n + ids.length, 0);
  });
  emitRecordChanges(
    store,
    [...removed].map(([table, ids]) => ({ table, put: [], deleted: ids })),
  );
  return total;
}
