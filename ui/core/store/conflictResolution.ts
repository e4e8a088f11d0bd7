/**
 * Settling a sync conflict on this installation: the chosen side is written as a new version,
 * above both sides, so the next exchange carries the decision to the other installation.
 */
import { isModuleTable } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { isTrainingRecord } from '../trainingSpace';
import { emitRecordChanges } from './changes';
import { adjustCountsIn } from './counts';
import { inTransaction, result, type LocalStore } from './database';
import { StoreError } from './errors';
import { appendJournalIn } from './journal';
import { keepDigestIn } from './registerDigest';
import { recordVersion, settleWaitingConflictIn } from './pulledBatch';
import type { Conflict } from './syncCompare';

export type ConflictChoice = 'local' | 'distant';

/**
 * Writes the chosen record whole with version = the greater of both sides + 1, a new `op_uuid`
 * and `modifie_le` = now, and journals "CONFLIT_RESOLU_LOCAL" or "CONFLIT_RESOLU_DISTANT", in one
 * transaction. No "MODIFICATION" entry and no tombstone change, as for any merged record.
 */
export async function resolveConflictInStore(
  store: LocalStore,
  conflict: Conflict,
  choice: ConflictChoice,
  user: string,
): Promise<RecordValues> {
  if (!isModuleTable(conflict.table)) {
    throw new StoreError('table_inconnue', `La table ${conflict.table} n'existe pas.`);
  }
  const version = Math.max(recordVersion(conflict.local), recordVersion(conflict.distant)) + 1;
  const chosen = choice === 'local' ? conflict.local : conflict.distant;
  const record: RecordValues = {
    ...chosen,
    id: conflict.id,
    version_enregistrement: version,
    op_uuid: store.newId(),
    modifie_le: store.now().toISOString(),
  };
  await inTransaction(store, [conflict.table, 'meta', 'journal'], 'readwrite', async (tx) => {
    const records = tx.objectStore(conflict.table);
    const existing: unknown = await result(records.get(conflict.id));
    await result(records.put(record));
    await adjustCountsIn(tx, conflict.table, {
      fiches: existing === undefined ? 1 : 0,
      formation:
        Number(isTrainingRecord(record)) - Number(existing !== undefined && isTrainingRecord(existing)),
    });
    await keepDigestIn(tx, conflict.table, [record], []);
    if (conflict.source === 'wifi') await settleWaitingConflictIn(tx, conflict.table, conflict.id);
    await appendJournalIn(tx, store, {
      utilisateur: user,
      action: choice === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT',
      cible: `${conflict.table}:${conflict.id}`,
      details: `version=${version}`,
    });
  });
  emitRecordChanges(store, [{ table: conflict.table, put: [record], deleted: [] }]);
  return record;
}
