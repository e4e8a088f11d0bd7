/**
 * Module screen figures in headless Chromium on real IndexedDB: with 50 000 records in module1, the
 * time from opening the module to the first rows on screen, and the time from a keystroke in the
 * search field to the updated list. Prints figures only; it asserts nothing.
 * Run: npx tsx bench/workspace.ts
 */
import type { Page } from 'playwright-core';
import { harnessCall, startWorkspaceSite } from '../e2e/sites/workspaceSite';

const RECORDS = 50_000;
const RUNS = 5;

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
}

function line(label: string, value: string, aim: string): void {
  console.log(`${label.padEnd(52)} ${value.padStart(10)}   (objectif ${aim})`);
}

// The in-page timers are plain script text: the TypeScript runner would otherwise add helpers to
// the functions that the page does not have.

/** Milliseconds from opening module1 (switching to it from module2) to its first row. */
const OPEN_SCRIPT = `new Promise((resolve) => {
  document.querySelector('[data-testid="nav-module2"]').click();
  setTimeout(() => {
    const start = performance.now();
    document.querySelector('[data-testid="nav-module1"]').click();
    const check = () => {
      if (document.querySelector('[data-testid="liste-module1"] tbody tr[data-id]')) resolve(performance.now() - start);
      else requestAnimationFrame(check);
    };
    check();
  }, 300);
})`;

/** Arms a timer that resolves at the first painted frame after the count line changes. */
const KEYSTROKE_SCRIPT = (previous: string) => `window.benchKeystroke = new Promise((resolve) => {
  const count = document.querySelector('[data-testid="compte-module1"]');
  const input = document.querySelector('[data-testid="recherche-module1"]');
  let start = 0;
  input.addEventListener('keydown', () => { start = performance.now(); }, { once: true });
  const observer = new MutationObserver(() => {
    if (count.textContent !== ${JSON.stringify(previous)}) {
      observer.disconnect();
      requestAnimationFrame(() => resolve(performance.now() - start));
    }
  });
  observer.observe(count, { childList: true, characterData: true, subtree: true });
  setTimeout(() => resolve(-1), 5000);
}); undefined`;

function timeOpen(page: Page): Promise<number> {
  return page.evaluate(OPEN_SCRIPT) as Promise<number>;
}

/** Milliseconds from one typed character to the list showing its new count, painted. */
async function timeKeystroke(page: Page, text: string): Promise<number> {
  const input = page.getByTestId('recherche-module1');
  await input.fill(text.slice(0, -1));
  await page.waitForTimeout(200);
  const before = await page.getByTestId('compte-module1').innerText();
  await page.evaluate(KEYSTROKE_SCRIPT(before));
  await input.press(text.slice(-1));
  return (await page.evaluate('window.benchKeystroke')) as number;
}

const site = await startWorkspaceSite();
try {
  const context = await site.newContext(1280, 900);
  const first = await site.open(context);
  const start = performance.now();
  await harnessCall(first, 'fillProjects', RECORDS);
  console.log(`(remplissage de ${RECORDS} fiches : ${((performance.now() - start) / 1000).toFixed(1)} s)`);
  await first.close();
  const page = await site.open(context, 'module=module1');
  await page.getByTestId('liste-module1').waitFor({ timeout: 60_000 });

  const opens: number[] = [];
  for (let i = 0; i < RUNS; i++) opens.push(await timeOpen(page));
  line(
    `ouverture du module (${RECORDS} fiches, médiane de ${RUNS})`,
    `${median(opens).toFixed(0)} ms`,
    '≤ 1 000 ms',
  );

  const keys: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    await page.getByTestId('recherche-module1').fill('');
    // Each last keystroke changes the result: the whole register to none, eleven records to one,
    // and a third of the register to none.
    keys.push(await timeKeystroke(page, 'x'));
    keys.push(await timeKeystroke(page, 'p-49999'));
    keys.push(await timeKeystroke(page, 'eglisz'));
  }
  line(
    `frappe dans la recherche → liste à jour (médiane de ${keys.length})`,
    `${median(keys).toFixed(0)} ms`,
    '≤ 100 ms',
  );
  console.log(`(frappes : ${keys.map((k) => k.toFixed(0)).join(', ')} ms)`);
  await context.close();
} finally {
  await site.close();
}
