/**
 * What the list shows: status filter, accent-insensitive search over every stored value, stable
 * sort by the column's kind, key figures and the count line. Search texts and sort keys are
 * computed once per loaded record and reused on every keystroke, which keeps a register of tens of
 * thousands of records responsive.
 */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import {
  asText,
  columnKind,
  compareKeys,
  normaliseSearch,
  recordSearchText,
  sortValue,
  type SortDirection,
} from '../core/store/listOrder';
import { formatMoney } from '../core/values';

export type { SortDirection } from '../core/store/listOrder';
export { inRecordOrder, normaliseSearch, recordOrder, recordSearchText } from '../core/store/listOrder';
export const ALL_STATUSES = 'TOUS';

export interface ListCriteria {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: SortDirection;
}

/** Criteria that keep every record: no search and no status filter. */
export function isWholeList(criteria: Pick<ListCriteria, 'recherche' | 'filtreStatut'>): boolean {
  return normaliseSearch(criteria.recherche) === '' && criteria.filtreStatut === ALL_STATUSES;
}

/** Records kept by the status filter and the search, in their given order. */
export function filterRecords<T extends RecordValues>(
  records: readonly T[],
  criteria: Pick<ListCriteria, 'recherche' | 'filtreStatut'>,
): T[] {
  if (isWholeList(criteria)) return [...records];
  const needle = normaliseSearch(criteria.recherche);
  const filter = criteria.filtreStatut;
  return records.filter(
    (r) =>
      (filter === ALL_STATUSES || asText(r.statut) === filter) &&
      (needle === '' || recordSearchText(r).includes(needle)),
  );
}

/**
 * For a list opened in this order, how two values of its sort column compare, so that its first
 * records can be read through the column's index; null for an order that an index cannot serve
 * (no column, ascending, or numbers, where records without the value sort among the others).
 */
export function leadingValueOrder(
  module: ModuleDefinition,
  criteria: Pick<ListCriteria, 'triColonne' | 'triSens'>,
): ((a: unknown, b: unknown) => number) | null {
  const column = criteria.triColonne;
  if (!column || criteria.triSens !== 'desc') return null;
  const kind = columnKind(module, column);
  if (kind === 'numeric') return null;
  // Descending, as `recordOrder` compares the same values; a record without the value sorts last.
  return (a, b) => compareKeys(kind, sortValue(kind, b), sortValue(kind, a));
}

/** Stable sort by the column's kind; records with equal keys keep their given order. */
export function sortRecords<T extends RecordValues>(
  module: ModuleDefinition,
  records: readonly T[],
  criteria: Pick<ListCriteria, 'triColonne' | 'triSens'>,
): T[] {
  const column = criteria.triColonne;
  if (!column) return [...records];
  const kind = columnKind(module, column);
  const sign = criteria.triSens === 'desc' ? -1 : 1;
  const indexed = records.map((record, index) => ({ record, index, key: sortValue(kind, record[column]) }));
  indexed.sort((a, b) => {
    const order = compareKeys(kind, a.key, b.key);
    return order !== 0 ? sign * order : a.index - b.index;
  });
  return indexed.map((entry) => entry.record);
}

/**
 * The displayed records. Sorting a stable order then filtering gives the same list as filtering
 * then sorting, so screens sort once per sort change and only filter on each keystroke.
 */
export function displayedRecords<T extends RecordValues>(
  module: ModuleDefinition,
  records: readonly T[],
  criteria: ListCriteria,
): T[] {
  return filterRecords(sortRecords(module, records, criteria), criteria);
}

/** The next sort after a click on a column heading. */
export function nextSort(
  current: { triColonne: string | null; triSens: SortDirection },
  column: string,
): { triColonne: string; triSens: SortDirection } {
  if (current.triColonne === column)
    return { triColonne: column, triSens: current.triSens === 'asc' ? 'desc' : 'asc' };
  return { triColonne: column, triSens: 'asc' };
}

export interface KeyFigureValue {
  libelle: string;
  valeur: string;
}

/** Key figures over the displayed real records, or over the examples when nothing else is shown. */
export function keyFigures(
  module: ModuleDefinition,
  displayed: readonly RecordValues[],
  currency: string,
): KeyFigureValue[] {
  const real = displayed.filter((r) => r.est_exemple !== true);
  const basis = real.length > 0 ? real : displayed;
  return figureTexts(
    module,
    module.indicateurs.map((figure) => figure.formule(basis)),
    currency,
  );
}

/** The module's key figures with these values, as the tiles show them. */
export function figureTexts(
  module: ModuleDefinition,
  values: readonly number[],
  currency: string,
): KeyFigureValue[] {
  return module.indicateurs.map((figure, i) => {
    const value = values[i] ?? 0;
    return {
      libelle: figure.libelle,
      valeur: figure.estMontant ? formatMoney(value, currency) : String(value),
    };
  });
}

/** "3 éléments (exemples) · Lecture seule" and its variants. */
export function countLine(displayed: readonly RecordValues[], mayWrite: boolean): string {
  const n = displayed.length;
  let line = `${n} ${n > 1 ? 'éléments' : 'élément'}`;
  if (n > 0 && displayed.every((r) => r.est_exemple === true)) line += ' (exemples)';
  if (!mayWrite) line += ' · Lecture seule';
  return line;
}

/**
 * The count line while the first screen of a register is shown and the rest is read: the size the
 * store keeps, or a waiting text when it keeps none.
 */
export function partialCountLine(total: number | undefined, mayWrite: boolean): string {
  if (total === undefined) return 'Chargement des données locales...';
  let line = `${total} ${total > 1 ? 'éléments' : 'élément'}`;
  if (!mayWrite) line += ' · Lecture seule';
  return line;
}

/** Loading order: the most recently modified first (ISO instants compare as text). */
export function byModifiedDesc<T extends RecordValues>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => {
    const x = asText(a.modifie_le);
    const y = asText(b.modifie_le);
    return x < y ? 1 : x > y ? -1 : 0;
  });
}

/**
 * True when every displayed record is selected (and there is at least one). Comparing membership
 * rather than counts keeps the box unticked when a hidden selected record makes the numbers match.
 */
export function allSelected(selection: ReadonlySet<string>, displayed: readonly RecordValues[]): boolean {
  return displayed.length > 0 && displayed.every((r) => selection.has(String(r.id)));
}

/** The heading check box: empties a full selection, otherwise selects exactly the displayed records. */
export function toggleAll(selection: ReadonlySet<string>, displayed: readonly RecordValues[]): Set<string> {
  if (allSelected(selection, displayed)) return new Set();
  return new Set(displayed.map((r) => String(r.id)));
}
