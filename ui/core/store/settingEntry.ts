/** A setting written together with its journal entry, so that no change goes unrecorded. */
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn } from './journal';

/**
 * Stores `valeur` under `cle` in `parametres` and journals MAJ_PARAMETRES for it, in one
 * transaction: either both are written or neither.
 */
export async function putSettingJournaled(
  store: LocalStore,
  cle: string,
  valeur: unknown,
  utilisateur: string,
  details: string,
): Promise<void> {
  await inTransaction(store, ['parametres', 'journal'], 'readwrite', async (tx) => {
    await result(tx.objectStore('parametres').put({ cle, valeur }));
    await appendJournalIn(tx, store, { utilisateur, action: 'MAJ_PARAMETRES', cible: cle, details });
  });
}
