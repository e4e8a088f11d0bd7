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

/** The last entry in chain order, read inside a transaction that includes `journal`. */
export async function chainTail(tx: IDBTransaction): Promise<JournalEntry | undefined> {
  const cursor = await result(tx.objectStore('journal').index(CHAIN_ORDER).openCursor(null, 'prev'));
  return cursor ? (cursor.value as JournalEntry) : undefined;
}

/** The entry that follows `tail` in the chain, sealed with its hash and chain order. */
export function sealAfter(
  store: LocalStore,
  tail: JournalEntry | undefined,
  entry: { utilisateur: string; action: string; cible: string; details: string },
  horodatage: string = store.now().toISOString(),
): JournalEntry {
  const base = {
    id: store.newId(),
    horodatage,
    utilisateur: text(entry.utilisateur),
    action: text(entry.action),
    cible: text(entry.cible),
    details: text(entry.details),
    hash_precedent: tail ? text(tail.hash_courant) : GENESIS_HASH,
  };
  return {
    ...base,
    hash_courant: chainHash(base),
    ordre_chaine: tail ? Number(tail.ordre_chaine) + 1 : 1,
  };
}

/**
 * Appends an entry after `tail` (the current last entry, from `chainTail` in the same transaction);
 * the caller's writes and the entry commit together.
 */
export async function appendAfter(
  tx: IDBTransaction,
  store: LocalStore,
  tail: JournalEntry | undefined,
  entry: { utilisateur: string; action: string; cible: string; details: string },
  horodatage: string = store.now().toISOString(),
): Promise<JournalEntry> {
  const sealed = sealAfter(store, tail, entry, horodatage);
  await result(tx.objectStore('journal').add(sealed));
  return sealed;
}

/** Appends an entry inside a transaction that includes `journal`. */
export async function appendJournalIn(
  tx: IDBTransaction,
  store: LocalStore,
  entry: { utilisateur: string; action: string; cible: string; details: string },
  horodatage?: string,
): Promise<JournalEntry> {
  return appendAfter(tx, store, await chainTail(tx), entry, horodatage);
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

/** Entries read per request while walking the chain; the next chunk loads while one is hashed. */
const CHUNK = 5000;

interface Walk {
  visited: number;
  expected: string;
  anomalieIndex?: number;
}

/** Checks one entry against the expected previous hash; returns the next expected hash or undefined. */
function check(entry: JournalEntry, expected: string): string | undefined {
  return entry.hash_precedent === expected && chainHash(entry) === entry.hash_courant
    ? entry.hash_courant
    : undefined;
}

/** Walks the entries that carry a sequence number, in that order, prefetching chunk after chunk. */
function walkSequenced(index: IDBIndex): Promise<Walk> {
  return new Promise((resolve, reject) => {
    const walk: Walk = { visited: 0, expected: GENESIS_HASH };
    const fetch = (after: IDBValidKey | undefined) => {
      const request = index.getAll(after === undefined ? null : IDBKeyRange.lowerBound(after, true), CHUNK);
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const chunk = request.result as JournalEntry[];
        const last = chunk[chunk.length - 1];
        if (chunk.length === CHUNK && last) fetch(last.ordre_chaine);
        for (const entry of chunk) {
          const next = check(entry, walk.expected);
          if (next === undefined) return resolve({ ...walk, anomalieIndex: walk.visited });
          walk.expected = next;
          walk.visited++;
        }
        if (chunk.length < CHUNK) resolve(walk);
      };
    };
    fetch(undefined);
  });
}

function byTime(a: JournalEntry, b: JournalEntry): number {
  const ka = `${text(a.horodatage)}|${text(a.id)}`;
  const kb = `${text(b.horodatage)}|${text(b.id)}`;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

/**
 * Walks the whole chain and reports the first entry whose link or hash does not hold. Entries
 * without a sequence number were not written by an append; they are checked last, by time.
 */
export function verifyJournal(store: LocalStore): Promise<JournalCheck> {
  return inTransaction(store, ['journal'], 'readonly', async (tx) => {
    const journal = tx.objectStore('journal');
    const index = journal.index(CHAIN_ORDER);
    const [total, walk] = await Promise.all([result(journal.count()), walkSequenced(index)]);
    if (walk.anomalieIndex !== undefined) return { intact: false, total, anomalieIndex: walk.anomalieIndex };
    if (walk.visited < total) {
      const [all, sequenced] = await Promise.all([result(journal.getAll()), result(index.getAllKeys())]);
      const seen = new Set(sequenced);
      const rest = (all as JournalEntry[]).filter((e) => !seen.has(e.id)).sort(byTime);
      let expected = walk.expected;
      for (const [i, entry] of rest.entries()) {
        const next = check(entry, expected);
        if (next === undefined) return { intact: false, total, anomalieIndex: walk.visited + i };
        expected = next;
      }
    }
    return { intact: true, total };
  });
}

/** Newest first by time; between entries of the same instant, the later in the chain first. */
function newestFirst(a: JournalEntry, b: JournalEntry): number {
  const ta = text(a.horodatage);
  const tb = text(b.horodatage);
  if (ta !== tb) return ta < tb ? 1 : -1;
  return (b.ordre_chaine ?? Infinity) - (a.ordre_chaine ?? Infinity) || (text(a.id) < text(b.id) ? 1 : -1);
}

/**
 * The journal's entries, newest first by time, at most `limit` of them when given. Read through
 * the time index, so entries written outside the chain (which verification counts) are listed too.
 */
export function readJournal(store: LocalStore, limit?: number): Promise<JournalEntry[]> {
  return inTransaction(store, ['journal'], 'readonly', async (tx) => {
    const journal = tx.objectStore('journal');
    if (limit === undefined) return ((await result(journal.getAll())) as JournalEntry[]).sort(newestFirst);
    if (limit <= 0) return [];
    const latest = await new Promise<JournalEntry[]>((resolve, reject) => {
      const found: JournalEntry[] = [];
      const request = journal.index('horodatage').openCursor(null, 'prev');
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return resolve(found);
        const entry = cursor.value as JournalEntry;
        // The whole last instant is read, so that its entries are ordered by the chain, not by id.
        const last = found[found.length - 1];
        if (found.length >= limit && last && text(entry.horodatage) !== text(last.horodatage))
          return resolve(found);
        found.push(entry);
        cursor.continue();
      };
    });
    return latest.sort(newestFirst).slice(0, limit);
  });
}
