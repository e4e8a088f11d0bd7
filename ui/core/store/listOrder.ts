/**
 * How a register's list finds and orders records: the accent-insensitive search text of a record
 * and the list's total order for a sort column. Both the screens and the store use them: the store
 * keeps each record's search text and a list's first screen in this order inside every write.
 */
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../catalogue/types';
import { dateSortKey } from '../dates';
import { foldAccents, isAmountField, numberOrZero } from '../values';

export type SortDirection = 'asc' | 'desc';

export interface SortCriteria {
  triColonne: string | null;
  triSens: SortDirection;
}

/** Canonical decomposition without combining marks, lower case, trimmed. */
export function normaliseSearch(text: string): string {
  // Lower case first: the native lowering is cheap, and folding lower-case text meets fewer
  // distinct characters. Both orders give the same text.
  return foldAccents(text.toLowerCase()).trim();
}

/**
 * One value's part of a search text: its text folded as `normaliseSearch` folds, untrimmed. The
 * parts joined with spaces and trimmed are, for nearly every record, its search text.
 */
export function foldedPiece(value: unknown): string {
  return foldAccents(asText(value).toLowerCase());
}

export function asText(value: unknown): string {
  if (value === undefined || value === null) return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

const searchTexts = new WeakMap<object, string>();

/** Every property of the record, envelope included, as one normalised text. */
export function recordSearchText(record: RecordValues): string {
  let text = searchTexts.get(record);
  if (text === undefined) {
    // As a join with spaces, without the intermediate arrays.
    let joined: string | undefined;
    for (const value of Object.values(record))
      joined = joined === undefined ? asText(value) : `${joined} ${asText(value)}`;
    text = normaliseSearch(joined ?? '');
    searchTexts.set(record, text);
  }
  return text;
}

/**
 * Gives `stand` (a record's list values only) the search text of the whole record it stands for,
 * so that a search finds it as it would find the record.
 */
export function standForSearch(stand: RecordValues, text: string): void {
  searchTexts.set(stand, text);
}

export type SortKind = 'numeric' | 'date' | 'text';

function sortKind(field: FieldDefinition | undefined): SortKind {
  if (!field) return 'text';
  if (field.type === 'entier' || field.type === 'decimal' || isAmountField(field)) return 'numeric';
  return field.type === 'date' ? 'date' : 'text';
}

const collator = new Intl.Collator('fr');

export function sortValue(kind: SortKind, value: unknown): number | string {
  if (kind === 'numeric') return numberOrZero(value);
  if (kind === 'date') return dateSortKey(value);
  return asText(value);
}

/** Sort keys per column, kept per record object: a written record is a new object with new keys. */
const sortValues = new Map<string, WeakMap<object, number | string>>();

function cachedSortValue(kind: SortKind, record: RecordValues, column: string): number | string {
  const slot = `${kind}|${column}`;
  let values = sortValues.get(slot);
  if (!values) {
    values = new WeakMap();
    sortValues.set(slot, values);
  }
  let value = values.get(record);
  if (value === undefined) {
    value = sortValue(kind, record[column]);
    values.set(record, value);
  }
  return value;
}

export function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Two sort keys of a column of this kind, ascending. */
export function compareKeys(kind: SortKind, x: number | string, y: number | string): number {
  if (kind === 'numeric') return (x as number) - (y as number);
  if (kind === 'date') return compareText(x as string, y as string);
  return collator.compare(x as string, y as string);
}

export function columnKind(module: ModuleDefinition, column: string | null): SortKind {
  return column ? sortKind(module.champs.find((f) => f.cle === column)) : 'text';
}

/**
 * The list's total order: the column's key in the chosen direction, then the most recently
 * modified first, then by identifier. It is the order a stable sort of the loaded register gives,
 * so a record can be placed into a sorted list by itself after a write.
 */
export function recordOrder(
  module: ModuleDefinition,
  criteria: SortCriteria,
): (a: RecordValues, b: RecordValues) => number {
  const column = criteria.triColonne;
  const kind = columnKind(module, column);
  const sign = criteria.triSens === 'desc' ? -1 : 1;
  return (a, b) => {
    if (column) {
      const order = compareKeys(kind, cachedSortValue(kind, a, column), cachedSortValue(kind, b, column));
      if (order !== 0) return sign * order;
    }
    const modified = compareText(asText(b.modifie_le), asText(a.modifie_le));
    return modified !== 0 ? modified : compareText(asText(a.id), asText(b.id));
  };
}

/**
 * The records in `recordOrder`, sorted once over keys computed once per record: a register of a
 * hundred thousand records sorts several times faster than through the comparator alone.
 */
export function inRecordOrder<T extends RecordValues>(
  module: ModuleDefinition,
  records: readonly T[],
  criteria: SortCriteria,
): T[] {
  const column = criteria.triColonne;
  const kind = columnKind(module, column);
  const sign = criteria.triSens === 'desc' ? -1 : 1;
  const n = records.length;
  const keys: (number | string)[] = new Array<number | string>(n);
  const modified: string[] = new Array<string>(n);
  const ids: string[] = new Array<string>(n);
  const positions: number[] = new Array<number>(n);
  for (let i = 0; i < n; i++) {
    const record = records[i] as T;
    keys[i] = column ? sortValue(kind, record[column]) : 0;
    modified[i] = asText(record.modifie_le);
    ids[i] = asText(record.id);
    positions[i] = i;
  }
  // The list's order, then the place in `records`: what a stable sort gives, as a total order.
  const compare = (a: number, b: number): number => {
    if (column) {
      const order = compareKeys(kind, keys[a] as number | string, keys[b] as number | string);
      if (order !== 0) return sign * order;
    }
    const byModified = compareText(modified[b] as string, modified[a] as string);
    if (byModified !== 0) return byModified;
    return compareText(ids[a] as string, ids[b] as string) || a - b;
  };
  return (nearlyInOrder(positions, compare) ?? positions.sort(compare)).map((i) => records[i] as T);
}

/**
 * The positions in order when they nearly are already (a register read from its digest comes in
 * its default order, but for the records written since): the ones in order are kept, the few
 * others sorted apart and merged in. Null when too many are out of place: sort them all then.
 */
function nearlyInOrder(
  positions: readonly number[],
  compare: (a: number, b: number) => number,
): number[] | null {
  const n = positions.length;
  const limit = 64 + n / 32;
  const kept: number[] = [];
  const moved: number[] = [];
  for (const p of positions) {
    const last = kept[kept.length - 1];
    if (last === undefined || compare(last, p) < 0) {
      kept.push(p);
      continue;
    }
    // Out of place: itself, or the one kept before it (a record moved towards the end).
    const before = kept[kept.length - 2];
    if (before === undefined || compare(before, p) < 0) {
      moved.push(kept.pop() as number);
      kept.push(p);
    } else {
      moved.push(p);
    }
    if (moved.length > limit) return null;
  }
  if (moved.length === 0) return kept;
  moved.sort(compare);
  const out = new Array<number>(n);
  let i = 0;
  let j = 0;
  for (let k = 0; k < n; k++) {
    const a = kept[i];
    const b = moved[j];
    if (b === undefined || (a !== undefined && compare(a, b) < 0)) {
      out[k] = a as number;
      i++;
    } else {
      out[k] = b;
      j++;
    }
  }
  return out;
}
