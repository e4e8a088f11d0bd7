/**
 * Example records: fixed identifiers "ex-" + module id + "-" + n, loaded on request and cleared
 * on request. Neither writes tombstones, so examples never travel as deletions.
 */
import { computeFields } from '../catalogue/automatic';
import { CATALOGUE } from '../catalogue/catalogue';
import { emitRecordChanges, type RecordChange } from './changes';
import { adjustCountsIn } from './counts';
import { isTrainingRecord } from '../trainingSpace';
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn } from './journal';
import type { StoredRecord } from './records';
import { keepDigestIn } from './registerDigest';

const TABLES = CATALOGUE.map((m) => m.table);

/** Identifier of the n-th example (from 1) of a module. */
export function exampleId(moduleId: string, n: number): string {
  return `ex-${moduleId}-${n}`;
}

/**
 * Adds every example whose identifier is not in use (whatever that record became since) and
 * journals the count, in one transaction; returns the number of records created.
 */
export async function loadExamples(store: LocalStore, user: string): Promise<number> {
  const now = store.now().toISOString();
  const written: RecordChange[] = CATALOGUE.map((m) => ({ table: m.table, put: [], deleted: [] }));
  const created = await inTransaction(store, [...TABLES, 'journal', 'meta'], 'readwrite', async (tx) => {
    let created = 0;
    for (const module of CATALOGUE) {
      const records = tx.objectStore(module.table);
      for (const [i, example] of module.exemples.entries()) {
        const id = exampleId(module.id, i + 1);
        if ((await result(records.count(id))) > 0) continue;
        const record: StoredRecord = {
          id,
          ...computeFields(module, example),
          op_uuid: `op-${id}`,
          version_enregistrement: 1,
          cree_le: now,
          modifie_le: now,
          est_exemple: true,
          est_formation: false,
        };
        await result(records.put(record));
        (written.find((c) => c.table === module.table)?.put as StoredRecord[]).push(record);
        await adjustCountsIn(tx, module.table, { fiches: 1 });
        created++;
      }
      const change = written.find((c) => c.table === module.table);
      await keepDigestIn(tx, module.table, change?.put ?? [], []);
    }
    await appendJournalIn(
      tx,
      store,
      { utilisateur: user, action: 'GENERATION_EXEMPLES', cible: 'tous_modules', details: `nb=${created}` },
      now,
    );
    return created;
  });
  emitRecordChanges(store, written);
  return created;
}

/** Deletes every record flagged as an example and journals the count, in one transaction. */
export async function clearExamples(store: LocalStore, user: string): Promise<number> {
  const removed: RecordChange[] = [];
  const total = await inTransaction(store, [...TABLES, 'journal', 'meta'], 'readwrite', async (tx) => {
    let deleted = 0;
    for (const table of TABLES) {
      const ids: string[] = [];
      let training = 0;
      await new Promise<void>((resolve, reject) => {
        const request = tx.objectStore(table).openCursor();
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const cursor = request.result;
          if (!cursor) return resolve();
          const record = cursor.value as StoredRecord;
          if (record.est_exemple === true) {
            cursor.delete();
            ids.push(String(record.id));
            if (isTrainingRecord(record)) training++;
          }
          cursor.continue();
        };
      });
      await adjustCountsIn(tx, table, { fiches: -ids.length, formation: -training });
      await keepDigestIn(tx, table, [], ids);
      removed.push({ table, put: [], deleted: ids });
      deleted += ids.length;
    }
    await appendJournalIn(tx, store, {
      utilisateur: user,
      action: 'EFFACEMENT_EXEMPLES',
      cible: 'tous_modules',
      details: `nb=${deleted}`,
    });
    return deleted;
  });
  emitRecordChanges(store, removed);
  return total;
}
