/**
 * The first rows of a register's default order, per space: one entry each
 * ("condense_premiers|<table>|<space>|<id>"), read together to show a first screen, and their
 * order reduced to stubs in the digest's head. A write places its records against the stubs alone
 * and writes only the rows it changes.
 */
import type { ModuleDefinition, RecordValues } from '../catalogue/types';
import { quiet, result } from './database';
import { defaultOrder, spaceOf, type DigestRow, type DigestSpace, type DigestState } from './digestChunks';

const FIRST_ROWS_PREFIX = 'condense_premiers';
/** First rows of the default order kept per space. */
const FIRST_KEPT = 120;

/** The fewest first rows that still make a first screen. */
export const FIRST_SCREEN_ROWS = 60;

export interface FirstRows {
  lignes: DigestRow[];
  /** The rows are every record of the space. */
  complet: boolean;
}

/** A first row reduced to what orders it: identifier, modification time and sort column. */
export type OrderStub = RecordValues & { id: string };

/** What the head tells of a space's first rows. */
export interface FirstRowsMark {
  /** The first rows in order, reduced to what orders them. */
  ordre: OrderStub[];
  complet: boolean;
}

export function firstRowKey(table: string, space: DigestSpace, id: string): string {
  return `${FIRST_ROWS_PREFIX}|${table}|${space}|${id}`;
}

/** The first rows' entries of one space, or of both. */
export function firstRowsRange(table: string, space?: DigestSpace): IDBKeyRange {
  const lower = `${FIRST_ROWS_PREFIX}|${table}|${space === undefined ? '' : `${space}|`}`;
  return IDBKeyRange.bound(lower, `${lower}\uffff`);
}

export const SPACES = ['reel', 'formation'] as const;

export function stubOf(module: ModuleDefinition, row: DigestRow): OrderStub {
  const stub: OrderStub = { id: row.id };
  for (const key of ['modifie_le', module.triDefaut.colonne]) if (key in row) stub[key] = row[key];
  return stub;
}

/** Whether records deleted and put (already netted) change the first rows that `mark` tells of. */
export function movesFirstRows(
  space: DigestSpace,
  mark: FirstRowsMark,
  order: (a: RecordValues, b: RecordValues) => number,
  deleted: readonly string[],
  put: readonly DigestRow[],
): boolean {
  const held = new Set(mark.ordre.map((stub) => stub.id));
  if (deleted.some((id) => held.has(id))) return true;
  const last = mark.ordre[mark.ordre.length - 1] ?? null;
  return put.some(
    (row) =>
      held.has(row.id) ||
      (spaceOf(row) === space && (mark.complet || (last !== null && order(row, last) < 0))),
  );
}

/**
 * Moves the first rows of one space by the records deleted and put (already netted); the rows kept
 * may be stubs, as only their order is read.
 */
export function moveFirstRows<T extends RecordValues & { id: string }>(
  module: ModuleDefinition,
  space: DigestSpace,
  kept: { lignes: readonly T[]; complet: boolean },
  deleted: readonly string[],
  put: readonly T[],
): { lignes: T[]; complet: boolean } | null {
  const touched = new Set([...deleted, ...put.map((r) => r.id)]);
  const order = defaultOrder(module);
  const lignes = kept.lignes.filter((r) => !touched.has(r.id));
  let complet = kept.complet;
  for (const row of put) {
    if (spaceOf(row) !== space) continue;
    const last = lignes[lignes.length - 1];
    if (!complet && (last === undefined || order(row, last) >= 0)) continue;
    let lo = 0;
    let hi = lignes.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (order(lignes[mid] as T, row) <= 0) lo = mid + 1;
      else hi = mid;
    }
    lignes.splice(lo, 0, row);
  }
  if (lignes.length > FIRST_KEPT) {
    lignes.length = FIRST_KEPT;
    complet = false;
  }
  return !complet && lignes.length < FIRST_SCREEN_ROWS ? null : { lignes, complet };
}

/** The first rows of each space, in the default order, from the whole register. */
export function firstRowsOf(module: ModuleDefinition, state: DigestState): Record<DigestSpace, FirstRows> {
  const order = defaultOrder(module);
  const out = {} as Record<DigestSpace, FirstRows>;
  for (const space of SPACES) {
    const rows = [...state.values()].map((v) => v.row).filter((r) => spaceOf(r) === space);
    rows.sort(order);
    out[space] = { lignes: rows.slice(0, FIRST_KEPT), complet: rows.length <= FIRST_KEPT };
  }
  return out;
}

/** Writes the first rows of both spaces, in place of any, and answers what the head keeps of them. */
export async function putFirstRows(
  meta: IDBObjectStore,
  module: ModuleDefinition,
  first: Record<DigestSpace, FirstRows | null>,
): Promise<Record<DigestSpace, FirstRowsMark | null>> {
  const marks: Record<DigestSpace, FirstRowsMark | null> = { reel: null, formation: null };
  const written: Promise<unknown>[] = [quiet(result(meta.delete(firstRowsRange(module.table))))];
  for (const space of SPACES) {
    const rows = first[space];
    if (!rows) continue;
    for (const row of rows.lignes)
      written.push(quiet(result(meta.put({ cle: firstRowKey(module.table, space, row.id), valeur: row }))));
    marks[space] = { ordre: rows.lignes.map((row) => stubOf(module, row)), complet: rows.complet };
  }
  await Promise.all(written);
  return marks;
}

/**
 * Moves the first rows of one space by a write, writing only the rows that enter or change and
 * deleting those that leave; answers what the head keeps of them.
 */
export function moveFirstRowsIn(
  meta: IDBObjectStore,
  module: ModuleDefinition,
  space: DigestSpace,
  mark: FirstRowsMark,
  deleted: readonly string[],
  put: readonly DigestRow[],
  written: Promise<unknown>[],
): FirstRowsMark | null {
  const table = module.table;
  const kept = { lignes: mark.ordre, complet: mark.complet };
  const moved = moveFirstRows<OrderStub>(module, space, kept, deleted, put);
  if (!moved) {
    written.push(quiet(result(meta.delete(firstRowsRange(table, space)))));
    return null;
  }
  const entered = new Set<OrderStub>(put);
  const staying = new Set(moved.lignes.map((row) => row.id));
  for (const stub of mark.ordre)
    if (!staying.has(stub.id)) written.push(quiet(result(meta.delete(firstRowKey(table, space, stub.id)))));
  for (const row of moved.lignes)
    if (entered.has(row))
      written.push(quiet(result(meta.put({ cle: firstRowKey(table, space, row.id), valeur: row }))));
  return {
    ordre: moved.lignes.map((row) => (entered.has(row) ? stubOf(module, row as DigestRow) : row)),
    complet: moved.complet,
  };
}
