/**
 * The first write of a main device: the owner's account, the organisation identity and the
 * "INITIALISATION" journal entry, in one transaction, so that a failure half-way leaves a fresh
 * device (and a retry cannot create a second owner).
 */
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn, type JournalEntry } from './journal';

export interface Initialisation {
  /** The owner's account record (with its `id`). */
  owner: { id: string; identifiant: string } & Record<string, unknown>;
  /** Key and value of the identity entry in `parametres`. */
  structureKey: string;
  structure: unknown;
  /** What the journal entry names. */
  cible: string;
  details: string;
}

/** Writes the owner, the identity and the journal entry together; all or nothing. */
export function initialiseMainDevice(store: LocalStore, init: Initialisation): Promise<JournalEntry> {
  return inTransaction(store, ['comptes', 'parametres', 'journal'], 'readwrite', async (tx) => {
    await result(tx.objectStore('comptes').put(init.owner));
    await result(tx.objectStore('parametres').put({ cle: init.structureKey, valeur: init.structure }));
    return appendJournalIn(tx, store, {
      utilisateur: init.owner.identifiant,
      action: 'INITIALISATION',
      cible: init.cible,
      details: init.details,
    });
  });
}
