/**
 * Document figures in headless Chromium: building and saving (as a download) the landscape list
 * statement of 1 000 records on 9 columns, the first document of the page (writer and fonts
 * loaded) and a later one; the first document again in a fresh page once the writer has been
 * prepared, as the viewer does in the background while its pages are read; and importing a
 * 5 000-line CSV into the real store, in batches of lines per transaction. Prints figures only;
 * it asserts nothing. Run: npx tsx bench/documents.ts
 */
import { openDocumentsSite } from '../e2e/sites/documentsSite';

const RECORDS = 1000;
const LINES = 5000;
const RUNS = 3;

type Bench = {
  prepareWriter: (n: number) => Promise<number>;
  listStatement: (n: number) => Promise<{ ms: number; bytes: number; columns: number; ok: boolean }>;
  importCsv: (n: number) => Promise<{ ms: number; importes: number; message: string }>;
};

function line(label: string, value: string, aim: string): void {
  console.log(`${label.padEnd(58)} ${value.padStart(10)}   (objectif ${aim})`);
}

const harness = await openDocumentsSite();
const bench = <K extends keyof Bench>(name: K, arg: number) =>
  harness.page.evaluate(
    ([fn, n]) =>
      (
        globalThis as unknown as { documentsBench: Record<string, (n: number) => Promise<unknown>> }
      ).documentsBench[fn as string]?.(n as number),
    [name, arg] as const,
  ) as Promise<Awaited<ReturnType<Bench[K]>>>;

try {
  const first = await bench('listStatement', RECORDS);
  line(
    `État paysage ${RECORDS} fiches, ${first.columns} colonnes, 1er document`,
    `${Math.round(first.ms)} ms`,
    '≤ 3 s',
  );
  const warm: number[] = [];
  for (let i = 0; i < RUNS; i++) warm.push((await bench('listStatement', RECORDS)).ms);
  warm.sort((a, b) => a - b);
  line(
    `État paysage ${RECORDS} fiches, documents suivants (médiane)`,
    `${Math.round(warm[1] ?? 0)} ms`,
    '≤ 3 s',
  );
  await harness.page.reload();
  await harness.page.waitForFunction(() => (globalThis as Record<string, unknown>).documentsHarnessReady);
  const preparation = await bench('prepareWriter', 0);
  const prepared = await bench('listStatement', RECORDS);
  line(
    `État paysage ${RECORDS} fiches, 1er document après la préparation`,
    `${Math.round(prepared.ms)} ms`,
    '≤ 1,5 s',
  );
  line(`  (préparation en arrière-plan à l'ouverture de l'aperçu)`, `${Math.round(preparation)} ms`, '—');
  line('Taille du PDF', `${Math.round(first.bytes / 1024)} Ko`, '—');
  const imported = await bench('importCsv', LINES);
  line(`Import CSV de ${LINES} lignes dans le stockage local`, `${Math.round(imported.ms)} ms`, '≤ 2 s');
  console.log(imported.message);
} finally {
  await harness.close();
}
