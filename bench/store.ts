/**
 * Store figures in headless Chromium on real IndexedDB: one upsert with a short and a 100 000-entry
 * journal, verification of the 100 000-entry chain, and reading a 50 000-record store.
 * Prints figures only; it asserts nothing. Run: npx tsx bench/store.ts
 */
import type { StoreHarness } from '../e2e/harness/store-harness';
import { openHarnessPage } from '../e2e/support/page';

const PROJECTS = 'projets_conventions_ong';
const ACTIVITIES = 'activites_missions_terrain_ong';
const JOURNAL_SIZE = 100_000;
const STORE_SIZE = 50_000;
const UPSERTS = 200;
const RUNS = 5;

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? (sorted[mid] as number)
    : ((sorted[mid - 1] as number) + (sorted[mid] as number)) / 2;
}

function line(label: string, value: string, aim: string): void {
  console.log(`${label.padEnd(48)} ${value.padStart(12)}   (objectif ${aim})`);
}

const harness = await openHarnessPage('e2e/harness/store-harness.ts', 'storeHarnessReady');
const call = <K extends keyof StoreHarness>(name: K, ...args: Parameters<StoreHarness[K]>) =>
  harness.page.evaluate(
    ([fn, fnArgs]) =>
      (globalThis as unknown as { storeHarness: Record<string, (...a: unknown[]) => unknown> }).storeHarness[
        fn as string
      ]?.(...(fnArgs as unknown[])),
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<StoreHarness[K]>>>;

try {
  await call('open');
  const short = await call('timeUpserts', PROJECTS, UPSERTS);
  line(`upsert, journal de ${UPSERTS} entrées (médiane)`, `${median(short).toFixed(2)} ms`, '≤ 2 ms');

  let start = performance.now();
  await call('fillJournal', JOURNAL_SIZE - UPSERTS);
  console.log(`(remplissage du journal : ${((performance.now() - start) / 1000).toFixed(1)} s)`);
  const long = await call('timeUpserts', PROJECTS, UPSERTS);
  line(`upsert, journal de ${JOURNAL_SIZE} entrées (médiane)`, `${median(long).toFixed(2)} ms`, '≤ 2 ms');

  const verifications = [];
  for (let i = 0; i < RUNS; i++) verifications.push(await call('timeVerify'));
  const last = verifications[verifications.length - 1]?.value;
  line(
    `verifyJournal, ${last?.total} entrées (médiane de ${RUNS})`,
    `${median(verifications.map((v) => v.ms)).toFixed(0)} ms`,
    '≤ 1 500 ms',
  );
  if (!last?.intact) console.log('ATTENTION : la chaîne n’est pas intacte.');

  start = performance.now();
  await call('fillRecords', ACTIVITIES, STORE_SIZE);
  console.log(`(remplissage de ${STORE_SIZE} fiches : ${((performance.now() - start) / 1000).toFixed(1)} s)`);
  const reads = [];
  for (let i = 0; i < RUNS; i++) reads.push(await call('timeReadAll', ACTIVITIES));
  line(
    `readAll, ${reads[0]?.count} fiches (médiane de ${RUNS})`,
    `${median(reads.map((r) => r.ms)).toFixed(0)} ms`,
    '≤ 300 ms',
  );
} finally {
  await harness.close();
}
