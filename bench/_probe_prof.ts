import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { launchChromium } from '../e2e/support/chromium';
import { serveDirectory } from '../e2e/support/staticServer';
const server = await serveDirectory(resolve('dist'));
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
await page.goto(server.url);
const helpers = readFileSync('/tmp/probe/helpers.js', 'utf8');
await page.evaluate(readFileSync('/tmp/probe/fill.js', 'utf8'));
await page.reload();
await page.evaluate(`(async () => { ${helpers}
  (await until(() => $('[data-testid="nav-module1"]'))).click();
  await until(() => ($('[data-testid="compte-module1"]')?.textContent ?? '').startsWith('100000 ') && [...document.querySelectorAll('.ws-tuile-valeur')].every((t) => t.textContent !== '…'));
  await new Promise((r) => setTimeout(r, 3000));
})()`);
const SAVE = `(async () => { ${helpers}
  (await until(() => $('[data-testid="liste-module1"] tbody tr[data-id] button[aria-label="Modifier"]'))).click();
  const save = await until(() => $('[data-testid="bouton-enregistrer"]'));
  await frame();
  const start = performance.now();
  save.click();
  await until(() => $('[data-testid="message-info-module"]')?.textContent?.includes('Modifications enregistrées') && $('[data-testid="liste-module1"] tbody tr[data-id]'));
  await frame();
  const elapsed = performance.now() - start;
  $('[data-testid="message-info-module"] button')?.click();
  return elapsed; })()`;
await page.evaluate(SAVE);
const cdp = await context.newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
await cdp.send('Profiler.start');
const ms = await page.evaluate(SAVE);
const { profile } = await cdp.send('Profiler.stop');
console.log('save', ms);
const byId = new Map(profile.nodes.map((n: any) => [n.id, n]));
const parent = new Map<number, number>();
for (const n of profile.nodes as any[]) for (const c of n.children ?? []) parent.set(c, n.id);
// inclusive time per named function (first occurrence per stack)
const incl = new Map<string, number>();
const dt = profile.timeDeltas as number[];
(profile.samples as number[]).forEach((id, i) => {
  const seen = new Set<string>();
  for (let cur: number | undefined = id; cur !== undefined; cur = parent.get(cur)) {
    const n: any = byId.get(cur);
    const k = `${n.callFrame.functionName || '(anon)'}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
    if (!seen.has(k)) { seen.add(k); incl.set(k, (incl.get(k) ?? 0) + (dt[i] ?? 0) / 1000); }
  }
});
console.log([...incl].sort((a, b) => b[1] - a[1]).slice(0, 45).map(([k, v]) => `${v.toFixed(1).padStart(8)} ms  ${k}`).join('\n'));
await browser.close(); await server.close();
