/** Key-value entries (`cle`, `valeur`) of `parametres` (settings) and `meta` (technical state). */
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn } from './journal';
import type { EntryStore } from './schema';

export interface Entry<T = unknown> {
  cle: string;
  valeur: T;
}

/** The entry with this key, or undefined. */
export function getEntry<T = unknown>(
  store: LocalStore,
  storeName: EntryStore,
  cle: string,
): Promise<Entry<T> | undefined> {
  return inTransaction(store, [storeName], 'readonly', async (tx) => {
    return (await result(tx.objectStore(storeName).get(cle))) as Entry<T> | undefined;
  });
}

/** Writes the entry with this key and value. */
export async function putEntry<T>(
  store: LocalStore,
  storeName: EntryStore,
  cle: string,
  valeur: T,
): Promise<Entry<T>> {
  const entry: Entry<T> = { cle, valeur };
  await inTransaction(store, [storeName], 'readwrite', async (tx) => {
    await result(tx.objectStore(storeName).put(entry));
  });
  return entry;
}

/** What a journalled entry write records in the journal. */
export interface JournalNote {
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
}

/** Writes the entry and its journal entry in one transaction: both are stored, or neither. */
export async function putEntryJournaled<T>(
  store: LocalStore,
  storeName: EntryStore,
  cle: string,
  valeur: T,
  note: JournalNote,
): Promise<Entry<T>> {
  const entry: Entry<T> = { cle, valeur };
  await inTransaction(store, [storeName, 'journal'], 'readwrite', async (tx) => {
    await result(tx.objectStore(storeName).put(entry));
    await appendJournalIn(tx, store, note);
  });
  return entry;
}
