/**
 * The audit journal: every entry seals the previous one with SHA-256 over
 * previous hash | time stamp | user | action | target | details.
 * Hashing is synchronous: awaiting one digest per entry is several times slower in some web views,
 * and a verification walks the whole chain.
 */
import { inTransaction, readInChunks, result, type LocalStore } from './database';
import { CHAIN_ORDER } from './schema';
import { sha256Hex } from './textDigest';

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
  return sha256Hex(
    `${text(entry.hash_precedent)}|${text(entry.horodatage)}|${text(entry.utilisateur)}|${text(entry.action)}|${text(entry.cible)}|${text(entry.details)}`,
  );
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

function byTime(a: JournalEntry, b: JournalEntry): number {
  const ka = `${text(a.horodatage)}|${text(a.id)}`;
  const kb = `${text(b.horodatage)}|${text(b.id)}`;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

function byId(a: JournalEntry, b: JournalEntry): number {
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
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
 * Entries with numeric sequence numbers in the index's order (by number, then identifier). An
 * untouched journal numbers its entries 1…n, each once: they are then placed by their number,
 * without a sort.
 */
function byNumber(entries: JournalEntry[]): JournalEntry[] {
  const placed = new Array<JournalEntry | undefined>(entries.length);
  for (const entry of entries) {
    const slot = entry.ordre_chaine - 1;
    if (!Number.isInteger(slot) || slot < 0 || slot >= placed.length || placed[slot] !== undefined)
      return entries.sort((a, b) => a.ordre_chaine - b.ordre_chaine || byId(a, b));
    placed[slot] = entry;
  }
  return placed as JournalEntry[];
}

/**
 * The entries read so far, hashed as they come (in any order), then walked in chain order: the
 * chain order's index order, then the entries the index leaves out (no usable sequence number),
 * by time.
 */
class ChainCheck {
  total = 0;
  private readonly numbers: JournalEntry[] = [];
  private readonly otherKeys: JournalEntry[] = [];
  private readonly rest: JournalEntry[] = [];
  /** Entries whose stored hash is not the hash of their fields. */
  private readonly misHashed = new Set<JournalEntry>();

  add(entries: readonly JournalEntry[]): void {
    for (const entry of entries) {
      if (chainHash(entry) !== entry.hash_courant) this.misHashed.add(entry);
      if (isNumberKey(entry.ordre_chaine)) this.numbers.push(entry);
      else if (isValidKey(entry.ordre_chaine)) this.otherKeys.push(entry);
      else this.rest.push(entry);
    }
    this.total += entries.length;
  }

  /** The first entry, in chain order, whose link or hash does not hold. */
  verdict(): JournalCheck {
    // Keys that are not numbers only come from altered entries: the engine's own order is the rule.
    this.otherKeys.sort((a, b) => indexedDB.cmp(a.ordre_chaine, b.ordre_chaine) || byId(a, b));
    const total = this.total;
    let expected = GENESIS_HASH;
    let position = 0;
    for (const group of [byNumber(this.numbers), this.otherKeys, this.rest.sort(byTime)]) {
      for (const entry of group) {
        if (entry.hash_precedent !== expected || this.misHashed.has(entry))
          return { intact: false, total, anomalieIndex: position };
        expected = entry.hash_courant;
        position++;
      }
    }
    return { intact: true, total };
  }
}

/** Entries per read while verifying: large enough to keep requests few, small enough to overlap. */
export const VERIFICATION_CHUNK = 10_000;

/**
 * Walks the whole chain and reports the first entry whose link or hash does not hold. Entries
 * without a sequence number were not written by an append; they are checked last, by time.
 * The journal is read in large chunks in key order, each asked for before the previous one is
 * hashed, so that the engine reads while the page hashes; hashing is synchronous, as a cursor or
 * one awaited digest per entry costs several times the read itself in some engines.
 */
export async function verifyJournal(store: LocalStore): Promise<JournalCheck> {
  const chain = new ChainCheck();
  await inTransaction(store, ['journal'], 'readonly', (tx) =>
    readInChunks<JournalEntry>(tx, 'journal', VERIFICATION_CHUNK, (chunk) => chain.add(chunk)),
  );
  return chain.verdict();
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
