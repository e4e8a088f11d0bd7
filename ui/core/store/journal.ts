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

/** Checks one entry against the expected previous hash; returns the next expected hash or undefined. */
function check(entry: JournalEntry, expected: string): string | undefined {
  return entry.hash_precedent === expected && chainHash(entry) === entry.hash_courant
    ? entry.hash_courant
    : undefined;
}

function byTime(a: JournalEntry, b: JournalEntry): number {
  const ka = `${text(a.horodatage)}|${text(a.id)}`;
  const kb = `${text(b.horodatage)}|${text(b.id)}`;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

function isNumberKey(value: unknown): value is number {
  return typeof value === 'number' && !Number.isNaN(value);
}

/** True when `value` can stand in an index (and so the entry in the chain order's index). */
function isValidKey(value: unknown): boolean {
  if (isNumberKey(value)) return true;
  try {
    indexedDB.cmp(value, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * The entries in the chain order's index order (by sequence number, then identifier), and the
 * entries the index leaves out (no usable sequence number), by time.
 */
function chainOrder(entries: readonly JournalEntry[]): { sequenced: JournalEntry[]; rest: JournalEntry[] } {
  const numbers: JournalEntry[] = [];
  const otherKeys: JournalEntry[] = [];
  const rest: JournalEntry[] = [];
  for (const entry of entries) {
    if (isNumberKey(entry.ordre_chaine)) numbers.push(entry);
    else if (isValidKey(entry.ordre_chaine)) otherKeys.push(entry);
    else rest.push(entry);
  }
  const byId = (a: JournalEntry, b: JournalEntry) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  numbers.sort((a, b) => a.ordre_chaine - b.ordre_chaine || byId(a, b));
  // Keys that are not numbers only come from altered entries: the engine's own order is the rule.
  otherKeys.sort((a, b) => indexedDB.cmp(a.ordre_chaine, b.ordre_chaine) || byId(a, b));
  return { sequenced: [...numbers, ...otherKeys], rest: rest.sort(byTime) };
}

/**
 * Walks the whole chain and reports the first entry whose link or hash does not hold. Entries
 * without a sequence number were not written by an append; they are checked last, by time.
 * The journal is read with one request and hashed synchronously: walking it by chunks or by cursor
 * costs several times the read itself in some engines.
 */
export async function verifyJournal(store: LocalStore): Promise<JournalCheck> {
  const entries = await inTransaction(store, ['journal'], 'readonly', async (tx) => {
    return (await result(tx.objectStore('journal').getAll())) as JournalEntry[];
  });
  const total = entries.length;
  const { sequenced, rest } = chainOrder(entries);
  let expected = GENESIS_HASH;
  let position = 0;
  for (const entry of [...sequenced, ...rest]) {
    const next = check(entry, expected);
    if (next === undefined) return { intact: false, total, anomalieIndex: position };
    expected = next;
    position++;
  }
  return { intact: true, total };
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
