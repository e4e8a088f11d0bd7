/** Helpers over lists kept sorted by an order: a write moves a few records instead of sorting again. */

/**
 * In the sorted `list`, from `from` on, the first position whose record sorts after `record`
 * (`after`), or the first whose record does not sort before it.
 */
export function bisect<T>(
  list: readonly T[],
  record: T,
  order: (x: T, y: T) => number,
  after: boolean,
  from = 0,
): number {
  let lo = from;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const o = order(list[mid] as T, record);
    if (o < 0 || (after && o === 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * A copy of the sorted `list` without the `leaving` records and with the `entering` ones in their
 * places, each found by bisection: a save costs a copy of the list, not a pass of comparisons over
 * it. Null when a leaving record is not where its order puts it (the caller then filters).
 */
export function moveFew<T>(
  list: readonly T[],
  leaving: readonly T[],
  entering: readonly T[],
  order: (x: T, y: T) => number,
): T[] | null {
  const next = list.slice();
  for (const record of leaving) {
    const at = bisect(next, record, order, false);
    if (next[at] !== record) return null;
    next.splice(at, 1);
  }
  for (const record of entering) {
    next.splice(bisect(next, record, order, true), 0, record);
  }
  return next;
}

/** Merges two lists sorted by `order` into one. */
export function mergeSorted<T>(a: readonly T[], b: readonly T[], order: (x: T, y: T) => number): T[] {
  if (b.length === 0) return a as T[];
  const out: T[] = new Array<T>(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  // Records are rarely many per write: find each one's place by bisection, copy the runs between.
  while (j < b.length) {
    const next = b[j] as T;
    const lo = bisect(a, next, order, true, i);
    while (i < lo) out[k++] = a[i++] as T;
    out[k++] = next;
    j++;
  }
  while (i < a.length) out[k++] = a[i++] as T;
  return out;
}
