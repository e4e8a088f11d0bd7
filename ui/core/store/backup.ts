/**
 * Restoring the records and the organisation identity from a decrypted backup. The whole restore
 * is one transaction: a failure half-way must not leave a register made of old and new stores.
 */
import { CATALOGUE } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { STRUCTURE_KEY } from '../structure';
import { emitRecordChanges } from './changes';
import { setCountsIn, type StoreCount } from './counts';
import { isTrainingRecord } from '../trainingSpace';
import { inTransaction, requestEach, result, type LocalStore } from './database';
import { StoreError } from './errors';
import { appendJournalIn } from './journal';
import { plainRecord } from './recordShape';
import { isWritableRecord } from './records';
import { replaceDigestIn } from './registerDigest';

export interface BackupImport {
  tablesRestaurees: number;
  lignesRestaurees: number;
  structure?: Record<string, unknown>;
}

/** Counts of records written in this order into an empty store (a later record of an id replaces an earlier one). */
function countOf(records: readonly (RecordValues & { id: string })[]): StoreCount {
  const last = new Map(records.map((r) => [r.id, r]));
  return { fiches: last.size, formation: [...last.values()].filter(isTrainingRecord).length };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Replaces every module store for which the content holds an array, and the stored identity when
 * the content holds one; journals the counts. All or nothing: a content with a record that cannot
 * be written is refused before anything is touched. A backup is this installation's own data: a
 * value that an earlier build stored nested is restored as its text rather than refusing the
 * file, and field names are kept as they were written.
 */
export async function importBackup(store: LocalStore, content: unknown, user: string): Promise<BackupImport> {
  if (!isPlainObject(content)) {
    throw new StoreError('sauvegarde_invalide', 'Le contenu de la sauvegarde est illisible.');
  }
  const listed = CATALOGUE.filter((m) => Array.isArray(content[m.table])).map((m) => ({
    table: m.table,
    records: content[m.table] as unknown[],
  }));
  if (!listed.every(({ records }) => records.every(isWritableRecord))) {
    throw new StoreError('sauvegarde_invalide', 'La sauvegarde contient une fiche sans identifiant.');
  }
  const restored = listed.map(({ table, records }) => ({
    table,
    records: (records as (RecordValues & { id: string })[]).map(plainRecord),
  }));
  const structure = isPlainObject(content.structure) ? content.structure : undefined;
  const stores = [...CATALOGUE.map((m) => m.table), 'parametres', 'journal', 'meta'];
  const outcome = await inTransaction(store, stores, 'readwrite', async (tx) => {
    let lignes = 0;
    for (const { table, records } of restored) {
      const target = tx.objectStore(table);
      await result(target.clear());
      await requestEach(records, (r) => target.put(r));
      await setCountsIn(tx, table, countOf(records));
      await replaceDigestIn(tx, table, records);
      lignes += records.length;
    }
    if (structure) await result(tx.objectStore('parametres').put({ cle: STRUCTURE_KEY, valeur: structure }));
    await appendJournalIn(tx, store, {
      utilisateur: user,
      action: 'RESTAURATION_SAUVEGARDE',
      cible: 'base_locale',
      details: `tables=${restored.length};lignes=${lignes}`,
    });
    return structure
      ? { tablesRestaurees: restored.length, lignesRestaurees: lignes, structure }
      : { tablesRestaurees: restored.length, lignesRestaurees: lignes };
  });
  emitRecordChanges(
    store,
    restored.map(({ table }) => ({ table, put: [], deleted: [], reset: true })),
  );
  return outcome;
}
