/**
 * Builds long, correctly chained journals without going through appendJournal one entry at a
 * time (used by store tests and by the browser bench).
 */
import { inTransaction, requestEach, type LocalStore } from '../core/store/database';
import { chainHash, chainTail, GENESIS_HASH, type JournalEntry } from '../core/store/journal';

/** `count` chained entries following `tail` (or starting the chain), one every 7 ms from `start`. */
export function chainedEntries(
  count: number,
  tail?: Pick<JournalEntry, 'hash_courant' | 'ordre_chaine'>,
  start = '2026-01-01T00:00:00.000Z',
): JournalEntry[] {
  let previous = tail?.hash_courant ?? GENESIS_HASH;
  let order = tail?.ordre_chaine ?? 0;
  const base = Date.parse(start);
  return Array.from({ length: count }, (_, i) => {
    const fields = {
      id: crypto.randomUUID(),
      horodatage: new Date(base + i * 7).toISOString(),
      utilisateur: 'proprietaire',
      action: 'MODIFICATION',
      cible: `projets_conventions_ong:${order + 1}`,
      details: 'version=2',
      hash_precedent: previous,
    };
    const entry = { ...fields, hash_courant: chainHash(fields), ordre_chaine: ++order };
    previous = entry.hash_courant;
    return entry;
  });
}

/** Extends the stored journal by `count` chained entries, written raw, `batch` per transaction. */
export async function extendJournal(store: LocalStore, count: number, batch = 10000): Promise<void> {
  for (let done = 0; done < count; done += batch) {
    const tail = await inTransaction(store, ['journal'], 'readonly', chainTail);
    // Each batch goes on in time where the last one ended, as a real journal does.
    const start = tail ? new Date(Date.parse(tail.horodatage) + 7).toISOString() : undefined;
    const entries = chainedEntries(Math.min(batch, count - done), tail, start);
    await inTransaction(store, ['journal'], 'readwrite', (tx) =>
      requestEach(entries, (e) => tx.objectStore('journal').add(e)),
    );
  }
}
