/**
 * Notifications of committed record writes. The store is the only writer of records, so whatever
 * a screen keeps in memory (a register's rows, the dashboard's counts) stays equal to the stores by
 * applying these changes instead of reading the stores again. Every operation that writes records
 * emits once, after its transaction has committed; an aborted write emits nothing.
 */
import type { LocalStore } from './database';

/** What one committed write changed in one store of records. */
export interface RecordChange {
  table: string;
  /** Records as now stored (created or replaced). */
  put: readonly Readonly<Record<string, unknown>>[];
  /** Identifiers deleted. */
  deleted: readonly string[];
  /** The store was replaced as a whole: whatever was kept of it must be read again. */
  reset?: boolean;
}

export type RecordChangeListener = (changes: readonly RecordChange[]) => void;

const listeners = new WeakMap<LocalStore, Set<RecordChangeListener>>();

/** Calls `listener` after every committed record write on this store; returns the unsubscription. */
export function onRecordChanges(store: LocalStore, listener: RecordChangeListener): () => void {
  let set = listeners.get(store);
  if (!set) {
    set = new Set();
    listeners.set(store, set);
  }
  set.add(listener);
  return () => void set.delete(listener);
}

/**
 * Tells every listener what a committed transaction changed. Call it only once the transaction
 * has completed. A failing listener cannot undo or fail the write that was made.
 */
export function emitRecordChanges(store: LocalStore, changes: readonly RecordChange[]): void {
  const relevant = changes.filter((c) => c.reset === true || c.put.length > 0 || c.deleted.length > 0);
  if (relevant.length === 0) return;
  for (const listener of [...(listeners.get(store) ?? [])]) {
    try {
      listener(relevant);
    } catch (error) {
      console.error('Mise à jour après écriture impossible :', error);
    }
  }
}
