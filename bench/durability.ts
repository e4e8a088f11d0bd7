/**
 * What strict durability costs in headless Chromium on real IndexedDB: the median time of a
 * one-record write transaction, and of one transaction of 500 records, with the engine's default
 * durability and with `strict` (which the store asks for on every write). Prints figures only.
 * Run: npx tsx bench/durability.ts
 */
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from '../e2e/support/chromium';
import { serveDirectory } from '../e2e/support/staticServer';

const SINGLE = 200;
const BATCH = 500;
const RUNS = 5;

// Kept as text: the page runs it as written, without the bundler's helpers.
const MEASURE = `(async ({ single, batch, runs }) => {
  const db = await new Promise((resolve, reject) => {
    const request = indexedDB.open('banc-durabilite', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('fiches', { keyPath: 'id' });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const record = (i) => ({ id: 'f' + i, texte: 'x'.repeat(600) });
  const write = (durability, from, count) =>
    new Promise((resolve, reject) => {
      const tx = db.transaction('fiches', 'readwrite', { durability });
      for (let i = 0; i < count; i++) tx.objectStore('fiches').put(record(from + i));
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const figures = {};
  for (const durability of ['default', 'strict']) {
    const singles = [];
    for (let i = 0; i < single; i++) {
      const start = performance.now();
      await write(durability, i, 1);
      singles.push(performance.now() - start);
    }
    const batches = [];
    for (let r = 0; r < runs; r++) {
      const start = performance.now();
      await write(durability, 100000 + r * batch, batch);
      batches.push(performance.now() - start);
    }
    figures[durability] = { single: median(singles), batch: median(batches) };
  }
  return figures;
})`;

interface Figures {
  single: number;
  batch: number;
}

const directory = await mkdtemp(join(tmpdir(), 'talvek-banc-'));
await writeFile(join(directory, 'index.html'), '<!doctype html><title>banc</title>');
const server = await serveDirectory(directory);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  const figures = (await page.evaluate(
    `${MEASURE}(${JSON.stringify({ single: SINGLE, batch: BATCH, runs: RUNS })})`,
  )) as Record<string, Figures>;
  for (const [durability, { single, batch }] of Object.entries(figures)) {
    console.log(
      `${`écriture d'une fiche, durabilité ${durability} (médiane)`.padEnd(52)} ${single.toFixed(2).padStart(8)} ms`,
    );
    console.log(
      `${`${BATCH} fiches en une transaction, ${durability} (médiane)`.padEnd(52)} ${batch.toFixed(1).padStart(8)} ms`,
    );
  }
} finally {
  await browser.close();
  await server.close();
  await rm(directory, { recursive: true, force: true });
}
