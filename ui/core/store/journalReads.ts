/**
 * Reads for a reader that follows the store's changes instead of re-reading it whole: the
 * journal entries appended after a chain position, and a few records by identifier.
 */
import { isModuleTable } from '../catalogue/catalogue';
import { inTransaction, result, type LocalStore } from './database';
import type { JournalEntry } from './journal';
import type { StoredRecord } from './records';
import { CHAIN_ORDER } from './schema';

/** The chain position of the journal's last entry; 0 for an empty journal. */
export function journalPosition(store: LocalStore): Promise<number> {
  return inTransaction(store, ['journal'], 'readonly', async (tx) => {
    const cursor = await result(tx.objectStore('journal').index(CHAIN_ORDER).openCursor(null, 'prev'));
    return cursor ? Number((cursor.value as JournalEntry).ordre_chaine) || 0 : 0;
  });
}

/** The entries after chain position `after`, oldest first. */
export function journalAfter(store: LocalStore, after: number): Promise<JournalEntry[]> {
  return inTransaction(store, ['journal'], 'readonly', async (tx) => {
    const range = IDBKeyRange.lowerBound(after, true);
    return (await result(tx.objectStore('journal').index(CHAIN_ORDER).getAll(range))) as JournalEntry[];
  });
}

/** The records of a module store with these identifiers; absent ones are left out. */
export function recordsById(
  store: LocalStore,
  table: string,
  ids: readonly string[],
): Promise<StoredRecord[]> {
  if (!isModuleTable(table)) return Promise.resolve([]);
  return inTransaction(store, [table], 'readonly', async (tx) => {
    const target = tx.objectStore(table);
    const found = await Promise.all(
      ids.map((id) => result(target.get(id)) as Promise<StoredRecord | undefined>),
    );
    return found.filter((r): r is StoredRecord => r !== undefined);
  });
}
