/**
 * The audit journal: every entry seals the previous one with SHA-256 over
 * previous hash | time stamp | user | action | target | details.
 * Hashing is synchronous: awaiting one digest per entry is several times slower in some web views,
 * and a verification walks the whole chain.
 */
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { inTransaction, result, type LocalStore } from './database';
import { CHAIN_ORDER } from './schema';

export interface JournalEntry {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
  /** Append sequence number; the chain order. */
  ordre_chaine: number;
}

export interface JournalCheck {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

/** Previous hash of the first entry of a chain. */
export const GENESIS_HASH = '0'.repeat(64);

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

/** SHA-256, lower-case hexadecimal, of the chained fields joined by "|". */
export function chainHash(
  entry: Pick<JournalEntry, 'hash_precedent' | 'horodatage' | 'utilisateur' | 'action' | 'cible' | 'details'>,
): string {
  const joined = [
    entry.hash_precedent,
    entry.horodatage,
    entry.utilisateur,
    entry.action,
    entry.cible,
    entry.details,
  ]
    .map(text)
    .join('|');
  return bytesToHex(sha256(utf8ToBytes(joined)));
}

async function lastEntry(journal: IDBObjectStore): Promise<JournalEntry | undefined> {
  const cursor = await result(journal.index(CHAIN_ORDER).openCursor(null, 'prev'));
  return cursor ? (cursor.value as JournalEntry) : undefined;
}

/** Appends an entry inside a transaction that includes `journal`; the caller's writes and it commit together. */
export async function appendJournalIn(
  tx: IDBTransaction,
  store: LocalStore,
  entry: { utilisateur: string; action: string; cible: string; details: string },
  horodatage: string = store.now().toISOString(),
): Promise<JournalEntry> {
  const journal = tx.objectStore('journal');
  const last = await lastEntry(journal);
  const base = {
    id: store.newId(),
    horodatage,
    utilisateur: text(entry.utilisateur),
    action: text(entry.action),
    cible: text(entry.cible),
    details: text(entry.details),
    hash_precedent: last ? text(last.hash_courant) : GENESIS_HASH,
  };
  const sealed: JournalEntry = {
    ...base,
    hash_courant: chainHash(base),
    ordre_chaine: last ? Number(last.ordre_chaine) + 1 : 1,
  };
  await result(journal.add(sealed));
  return sealed;
}

/** Appends one entry to the journal and returns it. */
export function appendJournal(
  store: LocalStore,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<JournalEntry> {
  return inTransaction(store, ['journal'], 'readwrite', (tx) =>
    appendJournalIn(tx, store, { utilisateur, action, cible, details }),
  );
}

function byChainOrder(a: JournalEntry, b: JournalEntry): number {
  const oa = typeof a.ordre_chaine === 'number' ? a.ordre_chaine : Infinity;
  const ob = typeof b.ordre_chaine === 'number' ? b.ordre_chaine : Infinity;
  if (oa !== ob) return oa < ob ? -1 : 1;
  return text(a.horodatage) < text(b.horodatage) ? -1 : text(a.horodatage) > text(b.horodatage) ? 1 : 0;
}

/** Every journal entry in chain order, entries without a sequence number (never appended here) last. */
async function chainInOrder(store: LocalStore): Promise<JournalEntry[]> {
  return inTransaction(store, ['journal'], 'readonly', async (tx) => {
    const journal = tx.objectStore('journal');
    const [ordered, total] = await Promise.all([
      result(journal.index(CHAIN_ORDER).getAll()),
      result(journal.count()),
    ]);
    if (ordered.length === total) return ordered as JournalEntry[];
    const all = (await result(journal.getAll())) as JournalEntry[];
    return all.sort(byChainOrder);
  });
}

/** Walks the whole chain and reports the first entry whose link or hash does not hold. */
export async function verifyJournal(store: LocalStore): Promise<JournalCheck> {
  const entries = await chainInOrder(store);
  let expected = GENESIS_HASH;
  for (let i = 0; i < entries.length; i++) {
    const entry = entries[i] as JournalEntry;
    if (entry.hash_precedent !== expected || chainHash(entry) !== entry.hash_courant) {
      return { intact: false, total: entries.length, anomalieIndex: i };
    }
    expected = entry.hash_courant;
  }
  return { intact: true, total: entries.length };
}

/** The journal's entries, newest first, at most `limit` of them when given. */
export function readJournal(store: LocalStore, limit?: number): Promise<JournalEntry[]> {
  return inTransaction(store, ['journal'], 'readonly', async (tx) => {
    const index = tx.objectStore('journal').index(CHAIN_ORDER);
    if (limit === undefined) return ((await result(index.getAll())) as JournalEntry[]).reverse();
    const entries: JournalEntry[] = [];
    if (limit <= 0) return entries;
    return new Promise<JournalEntry[]>((resolve, reject) => {
      const request = index.openCursor(null, 'prev');
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return resolve(entries);
        entries.push(cursor.value as JournalEntry);
        if (entries.length >= limit) return resolve(entries);
        cursor.continue();
      };
    });
  });
}
