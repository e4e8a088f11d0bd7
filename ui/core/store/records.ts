/**
 * Record operations on the module stores: the versioned upsert with idempotent replays, the bulk
 * delete that leaves tombstones, and whole-store reads and raw writes.
 */
import { isModuleTable } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { inTransaction, requestEach, result, type LocalStore } from './database';
import { StoreError } from './errors';
import { appendAfter, appendJournalIn, chainTail } from './journal';
import { RECORD_STORES } from './schema';
import { setTombstones, storeTombstonesIn, tombstonesIn } from './tombstones';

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

function givenText(value: unknown, fallback: () => string): string {
  return value === undefined || value === null || String(value) === '' ? fallback() : String(value);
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

/**
 * Creates or updates a record: next version, creation time kept, tombstone of the record removed
 * and one journal entry, in one transaction. A write whose `op_uuid` is already the record's is a
 * replay and changes nothing. Training writes touch neither tombstones nor the journal.
 */
export async function upsert(
  store: LocalStore,
  table: string,
  values: RecordValues,
  user: string,
  training = false,
): Promise<StoredRecord> {
  requireModuleTable(table);
  const now = store.now().toISOString();
  const id = givenText(values.id, store.newId);
  const op = givenText(values.op_uuid, store.newId);
  return inTransaction(store, [table, 'journal', 'meta'], 'readwrite', async (tx) => {
    const records = tx.objectStore(table);
    const meta = tx.objectStore('meta');
    // The three reads go out together: an upsert is on the path of every save.
    const [existing, stones, tail] = await Promise.all([
      result(records.get(id)) as Promise<StoredRecord | undefined>,
      training ? Promise.resolve([]) : tombstonesIn(meta),
      training ? Promise.resolve(undefined) : chainTail(tx),
    ]);
    if (existing && existing.op_uuid === op) return existing;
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
    await result(records.put(record));
    if (!training) {
      const kept = stones.filter((t) => t.table !== table || t.id !== id);
      if (kept.length !== stones.length) await storeTombstonesIn(meta, kept);
      await appendAfter(
        tx,
        store,
        tail,
        {
          utilisateur: user,
          action: existing ? 'MODIFICATION' : 'CREATION',
          cible: `${table}:${id}`,
          details: `version=${version}`,
        },
        now,
      );
    }
    return record;
  });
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
  return inTransaction(store, [table, 'journal', 'meta'], 'readwrite', async (tx) => {
    const records = tx.objectStore(table);
    await requestEach(keys, (id) => records.delete(id));
    const meta = tx.objectStore('meta');
    const stones = keys.map((id) => ({ table, id, deleted_at: now, deleted_by: user }));
    await storeTombstonesIn(meta, setTombstones(await tombstonesIn(meta), stones));
    await appendJournalIn(
      tx,
      store,
      { utilisateur: user, action: 'SUPPRESSION_GROUPEE', cible: table, details: `nb=${keys.length}` },
      now,
    );
    return keys.length;
  });
}

/** Every record of a module store, `comptes` or `formation`, in no particular order. */
export async function readAll<T = StoredRecord>(store: LocalStore, storeName: string): Promise<T[]> {
  requireRecordStore(storeName);
  return await inTransaction(store, [storeName], 'readonly', async (tx) => {
    return (await result(tx.objectStore(storeName).getAll())) as T[];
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
  await inTransaction(store, [storeName], 'readwrite', async (tx) => {
    const target = tx.objectStore(storeName);
    await requestEach(records, (r) => target.put(r));
  });
}
