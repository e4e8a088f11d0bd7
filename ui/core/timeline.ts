/**
 * Steps of the application's own work marked in the page's performance timeline ("talvek-…"), for
 * the benches to print where a cold opening's time goes; nothing in the application reads them.
 */

/** Marks the step from `start` until now (in place of its last mark) and answers now. */
export function markStep(name: string, start: number): number {
  const end = performance.now();
  try {
    performance.clearMeasures(`talvek-${name}`);
    performance.measure(`talvek-${name}`, { start, end });
  } catch {
    // An engine without measures between given times: nothing is marked.
  }
  return end;
}
