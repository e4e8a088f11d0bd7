/**
 * Example records: fixed identifiers "ex-" + module id + "-" + n, loaded on request and cleared
 * on request. Neither writes tombstones, so examples never travel as deletions.
 */
import { computeFields } from '../catalogue/automatic';
import { CATALOGUE } from '../catalogue/catalogue';
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn } from './journal';
import type { StoredRecord } from './records';

const TABLES = CATALOGUE.map((m) => m.table);

/** Identifier of the n-th example (from 1) of a module. */
export function exampleId(moduleId: string, n: number): string {
  return `ex-${moduleId}-${n}`;
}

/**
 * Adds every example whose identifier is not in use (whatever that record became since) and
 * journals the count, in one transaction; returns the number of records created.
 */
export function loadExamples(store: LocalStore, user: string): Promise<number> {
  const now = store.now().toISOString();
  return inTransaction(store, [...TABLES, 'journal'], 'readwrite', async (tx) => {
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
        created++;
      }
    }
    await appendJournalIn(
      tx,
      store,
      { utilisateur: user, action: 'GENERATION_EXEMPLES', cible: 'tous_modules', details: `nb=${created}` },
      now,
    );
    return created;
  });
}

/** Deletes every record flagged as an example and journals the count, in one transaction. */
export function clearExamples(store: LocalStore, user: string): Promise<number> {
  return inTransaction(store, [...TABLES, 'journal'], 'readwrite', async (tx) => {
    let deleted = 0;
    for (const table of TABLES) {
      deleted += await new Promise<number>((resolve, reject) => {
        let count = 0;
        const request = tx.objectStore(table).openCursor();
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const cursor = request.result;
          if (!cursor) return resolve(count);
          if ((cursor.value as StoredRecord).est_exemple === true) {
            cursor.delete();
            count++;
          }
          cursor.continue();
        };
      });
    }
    await appendJournalIn(tx, store, {
      utilisateur: user,
      action: 'EFFACEMENT_EXEMPLES',
      cible: 'tous_modules',
      details: `nb=${deleted}`,
    });
    return deleted;
  });
}
