/**
 * The records that open a list, read through the index of its sort column instead of the whole
 * store. The index's distinct values are read first (keys only, one step per value, not per
 * record), put in the list's order, and the records of the leading values are read until there
 * are enough. A register of a hundred thousand records shows its first screen this way while the
 * whole store is still being read.
 */
import { inTransaction, result, type LocalStore } from './database';
import type { StoredRecord } from './records';

export interface LeadingQuery {
  table: string;
  /** The sort column; it must be an index of the store. */
  index: string;
  /** The list's order between two values of the column (0 for values that sort together). */
  compare: (a: IDBValidKey, b: IDBValidKey) => number;
  /** Records that the list shows (the others are read and left out). */
  wanted: (record: StoredRecord) => boolean;
  /** Records wanted: every record of the last value read is read too, so there may be more. */
  limit: number;
  /** Beyond this many distinct values the index is not worth walking: the answer is null. */
  maxValues: number;
  /**
   * Beyond this time the walk of the distinct values stops and the answer is null: some engines
   * step over every entry of the index to find the next value, which on a large register takes
   * longer than reading the whole store.
   */
  maxMs: number;
  /**
   * Beyond this many records read without finding enough wanted ones (a training space among
   * many real records), reading on would cost more than the whole store: the answer is null.
   */
  maxRead: number;
}

function distinctValues(index: IDBIndex, max: number, maxMs: number): Promise<IDBValidKey[] | null> {
  return new Promise((resolve, reject) => {
    const values: IDBValidKey[] = [];
    const start = performance.now();
    const request = index.openKeyCursor(null, 'nextunique');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) return resolve(values);
      if (values.length >= max || performance.now() - start > maxMs) return resolve(null);
      values.push(cursor.key);
      cursor.continue();
    };
  });
}

/**
 * The records of the leading values of the column, in no particular order (the caller sorts them
 * with the list's own order). Null when the store has no such index or too many distinct values.
 * Records whose value cannot stand in an index are not in it and so not among the answer.
 */
export function readLeadingRecords(store: LocalStore, query: LeadingQuery): Promise<StoredRecord[] | null> {
  return inTransaction(store, [query.table], 'readonly', async (tx) => {
    const records = tx.objectStore(query.table);
    if (!records.indexNames.contains(query.index)) return null;
    const index = records.index(query.index);
    const values = await distinctValues(index, query.maxValues, query.maxMs);
    if (values === null) return null;
    values.sort(query.compare);
    const found: StoredRecord[] = [];
    let read = 0;
    for (let at = 0; at < values.length && found.length < query.limit;) {
      // Values that sort together are read together, so that the order among them is complete.
      let end = at + 1;
      while (
        end < values.length &&
        query.compare(values[at] as IDBValidKey, values[end] as IDBValidKey) === 0
      )
        end++;
      const groups = await Promise.all(
        values.slice(at, end).map((value) => result(index.getAll(IDBKeyRange.only(value)))),
      );
      for (const group of groups) {
        read += group.length;
        for (const record of group as StoredRecord[]) if (query.wanted(record)) found.push(record);
      }
      if (read > query.maxRead && found.length < query.limit) return null;
      at = end;
    }
    return found;
  });
}
