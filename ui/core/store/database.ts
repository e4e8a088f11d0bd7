/**
 * Opening the database and running operations in transactions. The handle carries the clock and
 * the identifier source so that tests can control them.
 */
import { randomUuid } from '../secrets';
import { StoreError } from './errors';
import { createSchema, DATABASE_NAME, SCHEMA_VERSION } from './schema';

export interface LocalStore {
  readonly db: IDBDatabase;
  /** The current instant. */
  readonly now: () => Date;
  /** A new random identifier (UUID version 4). */
  readonly newId: () => string;
}

export interface OpenOptions {
  factory?: IDBFactory;
  now?: () => Date;
  newId?: () => string;
}

/** Opens the database, creating it with the whole schema when it is new. */
export function open(options: OpenOptions = {}): Promise<LocalStore> {
  const factory = options.factory ?? indexedDB;
  const now = options.now ?? (() => new Date());
  const newId = options.newId ?? randomUuid;
  return new Promise((resolve, reject) => {
    const request = factory.open(DATABASE_NAME, SCHEMA_VERSION);
    request.onupgradeneeded = () => {
      if (request.transaction) createSchema(request.result, request.transaction);
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another page asking for a newer schema must not stay blocked by this one.
      db.onversionchange = () => db.close();
      resolve({ db, now, newId });
    };
    request.onerror = () =>
      reject(
        new StoreError('ouverture', "La base locale n'a pas pu être ouverte.", { cause: request.error }),
      );
  });
}

/** The result of one request, as a promise. */
export function result<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () =>
      reject(request.error ?? new StoreError('requete', 'Une lecture ou écriture locale a échoué.'));
  });
}

/**
 * Runs `body` in one transaction and resolves once the transaction has committed. When `body`
 * throws, the transaction is aborted, so nothing it wrote stays. `relaxed` is for writes of what
 * may be lost without harm (a cache): they are done without waiting for the disk.
 */
export async function inTransaction<T>(
  store: LocalStore,
  names: readonly string[],
  mode: IDBTransactionMode,
  body: (tx: IDBTransaction) => Promise<T>,
  relaxed = false,
): Promise<T> {
  // Engines default to reporting a write done while it may still sit in a cache; users here lose
  // power often, so a write is only done once it is on disk.
  const durability = mode !== 'readwrite' ? {} : ({ durability: relaxed ? 'relaxed' : 'strict' } as const);
  const tx = store.db.transaction([...names], mode, durability);
  const committed = new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () =>
      reject(tx.error ?? new StoreError('transaction_annulee', "L'écriture locale a été annulée."));
  });
  // The outcome is awaited below; this keeps an early abort from being reported as unhandled.
  committed.catch(() => undefined);
  let value: T;
  try {
    value = await body(tx);
  } catch (error) {
    try {
      tx.abort();
    } catch {
      // Already finished or aborting: nothing more to undo.
    }
    throw error;
  }
  await committed;
  return value;
}

/**
 * Issues one request per item and resolves when every one has succeeded. A request that cannot be
 * issued, or fails, rejects once; the caller's transaction then aborts as a whole.
 */
export function requestEach<T>(items: readonly T[], issue: (item: T) => IDBRequest): Promise<void> {
  return new Promise((resolve, reject) => {
    let pending = items.length;
    if (pending === 0) return resolve();
    let settled = false;
    const fail = (error: unknown) => {
      if (!settled) {
        settled = true;
        reject(error);
      }
    };
    for (const item of items) {
      let request: IDBRequest;
      try {
        request = issue(item);
      } catch (error) {
        return fail(error);
      }
      request.onsuccess = () => {
        if (--pending === 0 && !settled) {
          settled = true;
          resolve();
        }
      };
      request.onerror = () => fail(request.error);
    }
  });
}

/**
 * Reads the whole object store `name` of `tx` in chunks of `size` in key order, handing each chunk
 * to `each` while the engine reads the next one, so that work over the records overlaps the read.
 */
export async function readInChunks<T>(
  tx: IDBTransaction,
  name: string,
  size: number,
  each: (chunk: T[]) => void,
): Promise<void> {
  const target = tx.objectStore(name);
  const keyPath = target.keyPath as string;
  let request = target.getAll(null, size);
  for (;;) {
    const chunk = (await result(request)) as T[];
    const last = chunk[chunk.length - 1] as Record<string, IDBValidKey> | undefined;
    const more = chunk.length === size && last?.[keyPath] !== undefined;
    if (more) request = target.getAll(IDBKeyRange.lowerBound(last?.[keyPath], true), size);
    each(chunk);
    if (!more) return;
  }
}

/**
 * A write request awaited later with the others: when one fails the transaction aborts and every
 * other pending request rejects too; the first failure is the answer, the rest must not surface
 * as unhandled rejections.
 */
export function quiet<T>(request: Promise<T>): Promise<T> {
  request.catch(() => undefined);
  return request;
}
