/**
 * Store figures in headless Chromium on real IndexedDB: one upsert with a short and a 100 000-entry
 * journal, verification of the 100 000-entry chain, and reading a 50 000-record store.
 * Prints figures only; it asserts nothing. Run: npx tsx bench/store.ts
 */
import { CATALOGUE } from '../ui/core/catalogue/catalogue';
import type { StoreHarness } from '../e2e/harness/store-harness';
import { openHarnessPage } from '../e2e/support/site';

const PROJECTS = 'projets_conventions_ong';
const ACTIVITIES = 'activites_missions_terrain_ong';
const JOURNAL_SIZE = 100_000;
const STORE_SIZE = 50_000;
const COUNTED_SIZE = Number(process.env.BENCH_COUNTED ?? 100_000);
const MODULE_TABLES = CATALOGUE.map((m) => m.table);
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
  const bare = [];
  for (let i = 0; i < RUNS; i++) {
    bare.push((await call('timeBareJournalRead')).ms);
    verifications.push(await call('timeVerify'));
  }
  const last = verifications[verifications.length - 1]?.value;
  const floor = median(bare);
  line(`getAll nu du journal (médiane de ${RUNS})`, `${floor.toFixed(0)} ms`, 'plancher');
  line(
    `verifyJournal, ${last?.total} entrées (médiane de ${RUNS})`,
    `${median(verifications.map((v) => v.ms)).toFixed(0)} ms`,
    `≤ 1,2 × plancher = ${(1.2 * floor).toFixed(0)} ms`,
  );
  if (!last?.intact) console.log('ATTENTION : la chaîne n’est pas intacte.');

  // Counts with every module store at 100 000 records (the first count, on empty stores, sets up
  // the training counts that writes then keep).
  await call('timeCounts');
  start = performance.now();
  for (const table of MODULE_TABLES) await call('fillRecords', table, COUNTED_SIZE);
  console.log(
    `(remplissage de 5 × ${COUNTED_SIZE} fiches : ${((performance.now() - start) / 1000).toFixed(1)} s)`,
  );
  const counts = [];
  for (let i = 0; i < RUNS; i++) counts.push(await call('timeCounts'));
  line(
    `compteurs du tableau de bord, 5 × ${COUNTED_SIZE} fiches (médiane)`,
    `${median(counts.map((c) => c.ms)).toFixed(1)} ms`,
    '≤ 50 ms',
  );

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
