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
