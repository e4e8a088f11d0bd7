// Over 400 lines: one bench whose figures share one filled store and one driver per engine.
/**
 * The registers at scale, on the application's own path: the built application with 100 000
 * records in module1 and 20 000 in each other module, a journal of 100 000 entries, driven by
 * clicks and keystrokes until the rows, counts or messages are on screen. Runs in headless
 * Chromium (the built interface served on loopback) or in the real window (WebKitGTK through
 * WebKitWebDriver under Xvfb). Every figure is printed for a cold page (just loaded) and a warm
 * one (the same page again). Prints figures only; it asserts nothing.
 *
 *   npx tsx bench/registers.ts chromium [dist folder]     (default: dist/)
 *   npx tsx bench/registers.ts webkit [host binary]       (default: build/talvek-ombrel)
 *   BENCH_IMPORT_LARGE=1 also times a 100 000-line CSV import; BENCH_SCRIPTS_DIR=<folder> writes
 *   the page scripts there (for a profiler) and stops; BENCH_VARIED=1 gives every record free
 *   texts of its own (by default they repeat the module's example, which stores compact).
 */
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { computeFields } from '../ui/core/catalogue/automatic';
import { CATALOGUE } from '../ui/core/catalogue/catalogue';
import { accountRecord } from '../e2e/pages/storeAccess';
import { HostWindow, startWebDriver, startXvfb, stopGroup } from '../e2e/host/hostWindow';
import { WebDriverSession } from '../e2e/host/webdriver';
import { launchChromium } from '../e2e/support/chromium';
import { serveDirectory } from '../e2e/support/staticServer';
import { descendants, processes } from './processes';

const MAIN_RECORDS = Number(process.env.BENCH_MAIN ?? 100_000);
const OTHER_RECORDS = Number(process.env.BENCH_OTHER ?? 20_000);
const JOURNAL = Number(process.env.BENCH_JOURNAL ?? 100_000);
const ROOT = resolve(import.meta.dirname, '..');
/** The store of module1, the register every opening figure is about. */
const MAIN_TABLE = CATALOGUE.find((m) => m.id === 'module1')?.table ?? '';
/** The figures to print (BENCH_ONLY=save,import…); all of them by default. */
const ONLY = process.env.BENCH_ONLY ? new Set(process.env.BENCH_ONLY.split(',')) : null;
const wanted = (figure: string) => ONLY === null || ONLY.has(figure);
/** Lines of the CSV imports timed. */
const IMPORTS = (
  process.env.BENCH_IMPORT ?? (process.env.BENCH_IMPORT_LARGE === '1' ? '5000,100000' : '5000')
)
  .split(',')
  .map(Number);
/**
 * Where CPU profiles of a cold opening, a search typed right after a cold opening, one save and
 * each import are written (Chromium only).
 */
const PROFILE_DIR = process.env.BENCH_PROFILE;
/** Where a heap snapshot of the page with the five registers loaded is written (Chromium only). */
const HEAP_FILE = process.env.BENCH_HEAP;
/** Time left to the engine, idle, before the fresh process's memory is read again. */
const SETTLE_MS = Number(process.env.BENCH_SETTLE_S ?? 30) * 1000;
/** Free texts of each record its own, as in a real register (they repeat the example by default). */
const VARIED = process.env.BENCH_VARIED === '1';

interface Driver {
  /** Runs the body of an async function in the page and answers its value. */
  run<T>(body: string, timeoutMs?: number): Promise<T>;
  reload(): Promise<void>;
  close(): Promise<void>;
  /** Runs `body` as `run` does while the engine's CPU profiler samples (Chromium only). */
  profile?<T>(body: string): Promise<{ value: T; profile: unknown }>;
  /**
   * The page's JavaScript heap after a full collection and, given a file, its biggest kinds of
   * objects from a heap snapshot written there (Chromium only).
   */
  heap?(snapshotFile?: string): Promise<{ used: number; holders: string[] }>;
  /**
   * Ends the page's web process and opens the application again in a new one, on the same data,
   * as the first start of a day does (the session of the window is gone with it).
   */
  freshProcess?(): Promise<void>;
}

async function chromiumDriver(dist: string): Promise<Driver> {
  const server = await serveDirectory(dist);
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const open = async () => {
    const opened: Page = await context.newPage();
    opened.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
    await opened.goto(server.url);
    return opened;
  };
  let page = await open();
  return {
    run: async (body) => {
      try {
        return await page.evaluate(`(async () => { ${body} })()`);
      } catch (error) {
        await page.screenshot({ path: '/tmp/bench-registres-echec.png' });
        throw error;
      }
    },
    reload: async () => {
      await page.reload();
    },
    profile: async (body) => {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
      await cdp.send('Profiler.start');
      const value = await page.evaluate(`(async () => { ${body} })()`);
      const { profile } = await cdp.send('Profiler.stop');
      await cdp.detach();
      return { value: value as never, profile };
    },
    heap: async (snapshotFile) => {
      const cdp = await context.newCDPSession(page);
      await cdp.send('HeapProfiler.enable');
      await cdp.send('HeapProfiler.collectGarbage');
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      let holders: string[] = [];
      if (snapshotFile) {
        writeFileSync(snapshotFile, '');
        cdp.on('HeapProfiler.addHeapSnapshotChunk', (chunk) => appendFileSync(snapshotFile, chunk.chunk));
        await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
        holders = heapHolders(snapshotFile);
      }
      await cdp.detach();
      return { used: usedSize, holders };
    },
    freshProcess: async () => {
      // A page opened by the browser itself gets a renderer of its own; the closed one's ends.
      await page.close();
      page = await open();
    },
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * The biggest kinds of objects of a heap snapshot by their own size, as DevTools' summary groups
 * them (constructor name, or the kind of a string or array), with their count. The snapshot is
 * read from its file piecewise: as one text it may exceed what a string can hold.
 */
function heapHolders(file: string): string[] {
  const bytes = readFileSync(file);
  const find = (text: string, from = 0) => bytes.indexOf(Buffer.from(text), from);
  const metaEnd = find('"nodes":[');
  const meta = (
    JSON.parse(`${bytes.subarray(0, metaEnd).toString().replace(/,\s*$/, '')}}`) as {
      snapshot: { meta: { node_fields: string[]; node_types: [string[]] } };
    }
  ).snapshot.meta;
  const nodes: number[] = [];
  let n = 0;
  let inNumber = false;
  for (let i = metaEnd + 9; ; i++) {
    const c = bytes[i] as number;
    if (c >= 48 && c <= 57) {
      n = n * 10 + c - 48;
      inNumber = true;
    } else {
      if (inNumber) nodes.push(n);
      n = 0;
      inNumber = false;
      if (c === 93) break;
    }
  }
  const stringsAt = find('"strings":[');
  const strings = JSON.parse(
    bytes.subarray(stringsAt + 10, bytes.lastIndexOf(93) + 1).toString(),
  ) as string[];
  const fields = meta.node_fields;
  const types = meta.node_types[0];
  const width = fields.length;
  const [typeAt, nameAt, sizeAt] = ['type', 'name', 'self_size'].map((f) => fields.indexOf(f)) as [
    number,
    number,
    number,
  ];
  const groups = new Map<string, { size: number; count: number }>();
  for (let i = 0; i < nodes.length; i += width) {
    const type = types[nodes[i + typeAt] as number] ?? '?';
    const name = strings[nodes[i + nameAt] as number] ?? '?';
    const key =
      type === 'object' || type === 'closure' || type === 'native' ? `${type} ${name}` : `(${type})`;
    const group = groups.get(key) ?? { size: 0, count: 0 };
    group.size += nodes[i + sizeAt] as number;
    group.count++;
    groups.set(key, group);
  }
  return [...groups]
    .sort((a, b) => b[1].size - a[1].size)
    .slice(0, 15)
    .map(
      ([key, g]) => `${(g.size / 1048576).toFixed(1).padStart(7)} Mo ${String(g.count).padStart(9)}  ${key}`,
    );
}

async function webkitDriver(binary: string): Promise<Driver> {
  let host = await HostWindow.open(undefined, { binary });
  return {
    run: async (body, timeoutMs = 600_000) => {
      const answer = await host.session.executeAsync<{ value?: unknown; error?: string }>(
        `const done = arguments[arguments.length - 1];
         (async () => { ${body} })().then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));`,
        [],
        timeoutMs,
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value as never;
    },
    reload: () => host.session.navigate('app://localhost/index.html'),
    freshProcess: async () => {
      await host.close(true);
      host = await HostWindow.open(host.root, { binary });
    },
    close: () => host.close(),
  };
}

/** The WebKitGTK engine of the window, in its MiniBrowser, over the built interface served on loopback. */
async function miniBrowserDriver(dist: string): Promise<Driver> {
  const server = await serveDirectory(dist);
  const xvfb = await startXvfb();
  const { driver, base } = await startWebDriver(xvfb.display);
  const session = await WebDriverSession.start(base, MINIBROWSER, ['--automation']);
  await session.navigate(server.url);
  return {
    run: async (body, timeoutMs = 600_000) => {
      const answer = await session.executeAsync<{ value?: unknown; error?: string }>(
        `const done = arguments[arguments.length - 1];
         (async () => { ${body} })().then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));`,
        [],
        timeoutMs,
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value as never;
    },
    reload: () => session.navigate(server.url),
    close: async () => {
      stopGroup(driver);
      stopGroup(xvfb.process);
      await server.close();
    },
  };
}

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** A register-sized record template per store; the page varies its first columns by number. */
function templates() {
  return CATALOGUE.map((m) => {
    const example = computeFields(m, m.exemples[0] ?? {});
    const date = m.champs.find((f) => f.type === 'date')?.cle ?? null;
    const free = VARIED
      ? m.champs.filter((f) => f.type === 'texte' || f.type === 'textarea').map((f) => f.cle)
      : [];
    return { table: m.table, id: m.id, example, code: m.colonnes[0], texte: m.colonnes[2], date, free };
  });
}

/** Page-side helpers shared by every script: waiting for the screen, typing into React fields. */
const HELPERS = `
const $ = (css) => document.querySelector(css);
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
async function until(test, limitMs = 300000) {
  const start = performance.now();
  for (;;) {
    const value = test();
    if (value) return value;
    if (performance.now() - start > limitMs) throw new Error('délai dépassé');
    await new Promise((r) => setTimeout(r, 0));
  }
}
function typeInto(input, text) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
// The application creates its database at start-up: never create it here, wait for it instead.
function openOnce() {
  return new Promise((resolve) => {
    const request = indexedDB.open('talvek_com_talvek_ombrel');
    request.onupgradeneeded = () => request.transaction.abort();
    request.onsuccess = () => {
      const db = request.result;
      if (db.objectStoreNames.contains('journal')) resolve(db);
      else { db.close(); resolve(null); }
    };
    request.onerror = () => resolve(null);
  });
}
async function openDb() {
  for (let i = 0; i < 300; i++) {
    const db = await openOnce();
    if (db) return db;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('base locale absente');
}
function done(tx) {
  return new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onerror = () => reject(tx.error); tx.onabort = () => reject(tx.error); });
}
`;

function fillScript(account: Record<string, unknown>, sizes: Record<string, number>): string {
  return `${HELPERS}
  await until(() => $('#root') && document.body.innerText.length > 0, 30000);
  const templates = ${JSON.stringify(templates())};
  const sizes = ${JSON.stringify(sizes)};
  const db = await openDb();
  let tx = db.transaction(['comptes'], 'readwrite');
  tx.objectStore('comptes').put(${JSON.stringify(account)});
  await done(tx);
  for (const t of templates) {
    const n = sizes[t.table];
    for (let start = 0; start < n; start += 10000) {
      tx = db.transaction([t.table], 'readwrite');
      const os = tx.objectStore(t.table);
      for (let i = start; i < Math.min(n, start + 10000); i++) {
        const day = String((i % 28) + 1).padStart(2, '0');
        const month = String((i % 12) + 1).padStart(2, '0');
        const r = { ...t.example, id: t.id + '-' + i, op_uuid: 'op-' + t.id + '-' + i,
          version_enregistrement: 1, cree_le: '2026-01-01T00:00:00.000Z',
          modifie_le: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
          est_exemple: false, est_formation: false };
        for (const k of t.free) if (typeof r[k] === 'string') r[k] += ' (fiche ' + i + ')';
        r[t.code] = t.id.toUpperCase() + '-' + String(i).padStart(6, '0');
        if (t.texte) r[t.texte] = 'Activité communautaire n° ' + i + ' : eau potable et assainissement';
        if (t.date) r[t.date] = day + '/' + month + '/20' + (20 + (i % 10));
        os.put(r);
      }
      await done(tx);
    }
  }
  const hex = (buf) => [...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join('');
  let previous = '0'.repeat(64);
  const encoder = new TextEncoder();
  for (let start = 0; start < ${JOURNAL}; start += 10000) {
    const entries = [];
    for (let i = start; i < Math.min(${JOURNAL}, start + 10000); i++) {
      const e = { id: 'j-' + i, horodatage: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
        utilisateur: 'bench', action: 'MODIFICATION', cible: 'projets_conventions_ong:p-' + i,
        details: 'version=1', hash_precedent: previous, ordre_chaine: i + 1 };
      e.hash_courant = hex(await crypto.subtle.digest('SHA-256', encoder.encode(
        [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|'))));
      previous = e.hash_courant;
      entries.push(e);
    }
    tx = db.transaction(['journal'], 'readwrite');
    for (const e of entries) tx.objectStore('journal').put(e);
    await done(tx);
  }
  // Written behind the application's back: its kept counts are dropped, to be rebuilt at start-up.
  tx = db.transaction(['meta'], 'readwrite');
  tx.objectStore('meta').delete('compteurs_fiches');
  await done(tx);
  db.close();
  sessionStorage.setItem('talvek-session-uid', ${JSON.stringify(account.id)});
  return true;`;
}

/**
 * Milliseconds from a click on the home entry until the dashboard shows the new total. One record
 * is first added to module5 behind the screens' back (with the counts it moves), so that the total
 * on screen can only come from a fresh count.
 */
const DASHBOARD = `${HELPERS}
  (await until(() => $('[data-testid="nav-module2"]'))).click();
  await until(() => $('[data-testid="liste-module2"]'));
  const db = await openDb();
  const tx = db.transaction(['reddition_budgetaire_ong', 'meta'], 'readwrite');
  tx.objectStore('reddition_budgetaire_ong').put({ id: 'tableau-' + Math.random(), est_formation: false, est_exemple: false });
  // As the application's own writes do, the record moves the kept counts (where they are kept).
  const counts = tx.objectStore('meta').get('compteurs_fiches');
  counts.onsuccess = () => {
    const entry = counts.result;
    const count = entry && entry.valeur && entry.valeur.reddition_budgetaire_ong;
    if (count) { count.fiches += 1; tx.objectStore('meta').put(entry); }
  };
  await done(tx);
  db.close();
  await frame();
  const start = performance.now();
  $('[data-testid="nav-accueil"]').click();
  const wanted = String(Number(sessionStorage.getItem('bench-total')) + 1);
  await until(() => $('[data-testid="kpi-total-fiches"]')?.textContent === wanted);
  sessionStorage.setItem('bench-total', wanted);
  await frame();
  return performance.now() - start;`;

/** From a click on module1 until its first rows, then until its count line and key figures are complete. */
const OPEN = (count: number) => `${HELPERS}
  (await until(() => $('[data-testid="nav-accueil"]'))).click();
  await until(() => $('[data-testid="accueil"]'));
  await frame();
  const start = performance.now();
  $('[data-testid="nav-module1"]').click();
  await until(() => $('[data-testid="liste-module1"] tbody tr[data-id]'));
  await frame();
  const rows = performance.now() - start;
  // Complete: the count line, and the key figures, which wait for the whole register.
  await until(() => ($('[data-testid="compte-module1"]')?.textContent ?? '').startsWith('${count} ')
    && [...document.querySelectorAll('.ws-tuile-valeur')].every((t) => t.textContent !== '…'));
  await frame();
  // The application's own steps after the click (marked by the register and its digest).
  const steps = performance.getEntriesByType('measure')
    .filter((m) => m.name.startsWith('talvek-') && m.name.endsWith('|${MAIN_TABLE}') && m.startTime >= start)
    .map((m) => [m.name.slice(7, m.name.indexOf('|')), Math.round(m.startTime - start), Math.round(m.duration)]);
  return { rows, complete: performance.now() - start, steps };`;

/**
 * One keystroke in the search field until the count line changes, painted: the text but its last
 * character is typed first, untimed, as a person would have typed it.
 */
const KEYSTROKE = (text: string) => `${HELPERS}
  const input = await until(() => $('[data-testid="recherche-module1"]'));
  const count = () => $('[data-testid="compte-module1"]')?.textContent;
  if (${JSON.stringify(text.slice(0, -1))} !== '') {
    typeInto(input, ${JSON.stringify(text.slice(0, -1))});
    await new Promise((r) => setTimeout(r, 300));
  }
  const before = count();
  const start = performance.now();
  typeInto(input, ${JSON.stringify(text)});
  await until(() => count() !== before, 20000);
  await frame();
  return performance.now() - start;`;

/**
 * From a click on module1 in a page just loaded, the first rows, then a search typed at once:
 * milliseconds from the keystroke until the list shows the records found (`found` of them).
 */
const COLD_SEARCH = (text: string, found: number) => `${HELPERS}
  (await until(() => $('[data-testid="nav-accueil"]'))).click();
  await until(() => $('[data-testid="accueil"]'));
  await frame();
  const start = performance.now();
  $('[data-testid="nav-module1"]').click();
  await until(() => $('[data-testid="liste-module1"] tbody tr[data-id]'));
  const rows = performance.now() - start;
  const input = await until(() => $('[data-testid="recherche-module1"]'));
  const typed = performance.now();
  typeInto(input, ${JSON.stringify(text)});
  await until(() => ($('[data-testid="compte-module1"]')?.textContent ?? '').startsWith('${found} '), 60000);
  await frame();
  return { rows, search: performance.now() - typed };`;

/** Opens every module until its list is complete; milliseconds per module. */
const EVERY_MODULE = (modules: { id: string; count: number }[]) => `${HELPERS}
  const out = {};
  for (const m of ${JSON.stringify(modules)}) {
    (await until(() => $('[data-testid="nav-' + m.id + '"]'))).click();
    const start = performance.now();
    // module1's count is known; the others may have moved (the dashboard figure adds to module5).
    await until(() => /^\\d+ /.test($('[data-testid="compte-' + m.id + '"]')?.textContent ?? '')
      && (m.id !== 'module1' || $('[data-testid="compte-module1"]').textContent.startsWith(m.count + ' '))
      && [...document.querySelectorAll('.ws-tuile-valeur')].every((t) => t.textContent !== '…'), 600000);
    out[m.id] = performance.now() - start;
  }
  return out;`;

const CLEAR_SEARCH = `${HELPERS}
  const input = await until(() => $('[data-testid="recherche-module1"]'));
  if (input.value !== '') typeInto(input, '');
  await frame();
  return true;`;

/** Edit the first listed record and save it unchanged, until the list shows the saved message. */
const SAVE = `${HELPERS}
  (await until(() => $('[data-testid="liste-module1"] tbody tr[data-id] button[aria-label="Modifier"]'))).click();
  const save = await until(() => $('[data-testid="bouton-enregistrer"]'));
  await frame();
  const start = performance.now();
  save.click();
  await until(() => $('[data-testid="message-info-module"]')?.textContent?.includes('Modifications enregistrées')
    && $('[data-testid="liste-module1"] tbody tr[data-id]'));
  await frame();
  const elapsed = performance.now() - start;
  $('[data-testid="message-info-module"] button')?.click();
  return elapsed;`;

/**
 * Runs a page script while counting the store's requests (get, put, add) and the size of the
 * values they carry, as JSON text: the work of a write whatever the machine's load.
 */
const COUNTED = (body: string) => `
  const proto = IDBObjectStore.prototype;
  const original = { put: proto.put, add: proto.add, get: proto.get };
  const counted = { requests: 0, bytes: 0, parts: {} };
  const count = (store, key, value) => {
    let bytes = 0;
    try { bytes = JSON.stringify(value)?.length ?? 0; } catch {}
    counted.requests++;
    counted.bytes += bytes;
    const part = store.name === 'meta' ? 'meta:' + String(key).split('|')[0] : store.name;
    counted.parts[part] = (counted.parts[part] ?? 0) + bytes;
  };
  proto.put = function (value, key) { count(this, value?.cle, value); return original.put.call(this, value, key); };
  proto.add = function (value, key) { count(this, value?.cle, value); return original.add.call(this, value, key); };
  proto.get = function (query) {
    const request = original.get.call(this, query);
    request.addEventListener('success', () => count(this, query, request.result));
    return request;
  };
  try {
    const value = await (async () => { ${body} })();
    return { value, ...counted };
  } finally {
    Object.assign(proto, original);
  }`;

/** The journal screen's verification, and a bare getAll of the same entries in the same page. */
const VERIFY = `${HELPERS}
  (await until(() => $('[data-testid="nav-journal"]'))).click();
  const button = await until(() => $('[data-testid="btn-verifier-journal"]'));
  const result = () => $('[data-testid="resultat-journal"]')?.textContent ?? '';
  const before = result();
  if (before !== '') { /* a previous run's verdict: wait for a different text is not possible, clear by reload */ }
  await frame();
  const start = performance.now();
  button.click();
  await until(() => { const t = result(); return t !== '' && t !== before && !/en cours/i.test(t); }, 120000);
  const verify = performance.now() - start;
  const db = await openDb();
  const t0 = performance.now();
  const all = await new Promise((resolve, reject) => {
    const r = db.transaction(['journal'], 'readonly').objectStore('journal').getAll();
    r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error);
  });
  const bare = performance.now() - t0;
  db.close();
  return { verify, bare, entries: all.length, text: result().slice(0, 80) };`;

/** A CSV import of `lines` lines into module3 through the import control, until its message. */
const IMPORT = (lines: number, headings: string[]) => `${HELPERS}
  (await until(() => $('[data-testid="nav-module3"]'))).click();
  const input = await until(() => $('[data-testid="fichier-csv-module3"]'));
  const rows = [${JSON.stringify(headings.join(';'))}];
  for (let i = 0; i < ${lines}; i++) rows.push('IMP-' + i + ';Import de la ligne ' + i);
  const file = new File([rows.join('\\n')], 'import.csv', { type: 'text/csv' });
  const data = new DataTransfer();
  data.items.add(file);
  input.files = data.files;
  const start = performance.now();
  input.dispatchEvent(new Event('change', { bubbles: true }));
  const text = await until(() => {
    const t = $('[data-testid="message-info-module"]')?.textContent ?? '';
    return /importée\\(s\\) depuis|Impossible|arrêté/.test(t) ? t : '';
  }, 900000);
  return { ms: performance.now() - start, text: text.slice(0, 80) };`;

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

function p95(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] ?? NaN;
}

const ms = (n: number) => `${Math.round(n)} ms`;

function line(label: string, cold: string, warm: string): void {
  console.log(`${label.padEnd(58)} ${cold.padStart(14)} ${warm.padStart(14)}`);
}

/** A figure measured several times: the first run and the median of all. */
function firstAndMedian(label: string, values: readonly number[]): void {
  line(label, ms(values[0] ?? NaN), ms(median(values)));
}

/** The page's web process: Chromium's largest renderer or WebKit's web process, below this script. */
function webProcessMemory(): string {
  const all = processes();
  const below = descendants(all, process.pid);
  const kb = (pid: number, file: string, field: string) =>
    Number(
      new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/${file}`, 'utf8'))?.[1] ?? 0,
    );
  const web = all
    .filter(
      (p) => below.has(p.pid) && (p.cmd.includes('--type=renderer') || p.name.startsWith('WebKitWebProc')),
    )
    .map((p) => ({ rss: kb(p.pid, 'status', 'VmRSS'), pss: kb(p.pid, 'smaps_rollup', 'Pss') }))
    .sort((a, b) => b.rss - a.rss)[0];
  return web ? `RSS ${Math.round(web.rss / 1024)} MB / PSS ${Math.round(web.pss / 1024)} MB` : '?';
}

/** Records of module1 that a search for "communautaire n° 4" finds: those numbered 4, 40…, 400… */
function foundByFour(): number {
  let n = 0;
  for (let i = 0; i < MAIN_RECORDS; i++) if (String(i).startsWith('4')) n++;
  return n;
}

async function measure(driver: Driver, engine: string, accountId: string): Promise<void> {
  const module3 = CATALOGUE.find((m) => m.id === 'module3');
  const headings = module3 ? [module3.colonnes[0], module3.colonnes[2]] : [];
  const total = MAIN_RECORDS + OTHER_RECORDS * (CATALOGUE.length - 1);
  console.log(
    `\n${engine} — module1 ${MAIN_RECORDS} fiches, autres ${OTHER_RECORDS}, journal ${JOURNAL}${VARIED ? ', textes libres propres à chaque fiche' : ''}`,
  );
  line('figure', 'froid', 'chaud');

  // The first visit of each register after the filling: a database written by an earlier build
  // prepares what its lists read, once. Then a save, so that every cold start below follows a write.
  const modules = CATALOGUE.map((m, i) => ({ id: m.id, count: i === 0 ? MAIN_RECORDS : OTHER_RECORDS }));
  await driver.reload();
  const prepared = await driver.run<Record<string, number>>(EVERY_MODULE(modules));
  line(
    'première ouverture après remplissage (module1 / les cinq)',
    ms(prepared.module1 ?? NaN),
    ms(Object.values(prepared).reduce((a, b) => a + b, 0)),
  );
  await driver.run(OPEN(MAIN_RECORDS));
  await driver.run(SAVE);

  if (wanted('dashboard')) await dashboard(driver, total);
  if (wanted('open') || wanted('search')) await openAndSearch(driver);
  if (wanted('save')) await saves(driver);
  if (wanted('restart')) await restart(driver, modules, accountId);
  if (wanted('verify')) await verify(driver);
  if (wanted('import')) await imports(driver, headings);
}

async function profiled<T>(driver: Driver, name: string, body: string): Promise<T> {
  if (!PROFILE_DIR || !driver.profile) return driver.run<T>(body);
  const { value, profile } = await driver.profile<T>(body);
  writeFileSync(join(PROFILE_DIR, `${name}.cpuprofile`), JSON.stringify(profile));
  return value;
}

async function dashboard(driver: Driver, total: number): Promise<void> {
  await driver.reload();
  await driver.run(`sessionStorage.setItem('bench-total', '${total}'); return true;`);
  const dashCold = await driver.run<number>(DASHBOARD);
  const dashWarm = median([
    await driver.run<number>(DASHBOARD),
    await driver.run<number>(DASHBOARD),
    await driver.run<number>(DASHBOARD),
  ]);
  line('tableau de bord : compteurs à jour', ms(dashCold), ms(dashWarm));
}

async function openAndSearch(driver: Driver): Promise<void> {
  if (PROFILE_DIR) {
    await driver.reload();
    await profiled(driver, 'ouverture-a-froid', OPEN(MAIN_RECORDS));
  }
  await driver.reload();
  const cold = await driver.run<{ rows: number; complete: number; steps: [string, number, number][] }>(
    OPEN(MAIN_RECORDS),
  );
  const firstKey = await driver.run<number>(KEYSTROKE('@'));
  await driver.run(CLEAR_SEARCH);
  const warm = await driver.run<{ rows: number; complete: number }>(OPEN(MAIN_RECORDS));
  line('ouverture module1 : premières lignes', ms(cold.rows), ms(warm.rows));
  line('ouverture module1 : compte et tuiles complets', ms(cold.complete), ms(warm.complete));
  // Where the cold opening's time went: each step's start after the click, and its length.
  const steps = cold.steps.map(([step, at, length]) => `${step} à ${at} ms, ${length} ms`);
  console.log(`  (à froid : ${steps.join(' ; ')})`);

  const keys: number[] = [];
  for (let i = 0; i < 4; i++) {
    for (const text of ['zq', 'MODULE1-099999', 'communautaire n° 4']) {
      await driver.run(CLEAR_SEARCH);
      keys.push(await driver.run<number>(KEYSTROKE(text)));
    }
  }
  await driver.run(CLEAR_SEARCH);
  line(
    `recherche : frappe → liste (1re après chargement / p95 de ${keys.length})`,
    ms(firstKey),
    ms(p95(keys)),
  );
}

async function saves(driver: Driver): Promise<void> {
  await driver.run(OPEN(MAIN_RECORDS));
  const saves: number[] = [];
  for (let i = 0; i < 5; i++) saves.push(await driver.run<number>(SAVE));
  // Profiled and counted apart, so that neither the sampler nor the counting is in the times.
  if (PROFILE_DIR) await profiled(driver, 'enregistrement', SAVE);
  const counted = await driver.run<{ requests: number; bytes: number; parts: Record<string, number> }>(
    COUNTED(SAVE),
  );
  line(
    'enregistrer une fiche → liste à jour (1re / médiane)',
    ms(saves[0] ?? NaN),
    ms(median(saves.slice(1))),
  );
  line(
    '  requêtes à la base / octets lus et écrits (en JSON)',
    String(counted.requests),
    `${Math.round(counted.bytes / 1024)} Kio`,
  );
  const parts = Object.entries(counted.parts).map(([part, bytes]) => `${part} ${(bytes / 1024).toFixed(1)}`);
  console.log(`  (Kio par magasin : ${parts.join(', ')})`);
}

async function restart(
  driver: Driver,
  modules: { id: string; count: number }[],
  accountId: string,
): Promise<void> {
  // A restart: the page loaded again after module1 was shown and written, its first screen kept.
  await new Promise((r) => setTimeout(r, 2500));
  await driver.reload();
  const restarted = await driver.run<{ rows: number; complete: number }>(OPEN(MAIN_RECORDS));
  line('après redémarrage : premières lignes / complet', ms(restarted.rows), ms(restarted.complete));

  // The morning case: started after a write, a register opened and a name typed at once.
  const coldSearches: { rows: number; search: number }[] = [];
  for (let i = 0; i < 3; i++) {
    await driver.run(SAVE);
    await driver.reload();
    coldSearches.push(await driver.run(COLD_SEARCH('communautaire n° 4', foundByFour())));
  }
  firstAndMedian(
    'démarrage après écriture : premières lignes (1re / médiane)',
    coldSearches.map((c) => c.rows),
  );
  firstAndMedian(
    '  recherche tapée aussitôt → liste (1re / médiane)',
    coldSearches.map((c) => c.search),
  );
  if (PROFILE_DIR) {
    // Profiled apart from the timed runs: the sampler slows what it watches.
    await driver.run(SAVE);
    await driver.reload();
    await profiled(driver, 'recherche-a-froid', COLD_SEARCH('communautaire n° 4', foundByFour()));
  }
  await driver.run(CLEAR_SEARCH);
  await driver.run(EVERY_MODULE(modules));
  // The lists are complete; the search texts read after them are given a moment to be in too.
  await new Promise((r) => setTimeout(r, 3000));
  line('processus web, les cinq registres chargés', webProcessMemory(), '');
  if (driver.heap) {
    const heap = await driver.heap(HEAP_FILE);
    line(
      '  tas JavaScript de la page (après un ramassage complet)',
      `${Math.round(heap.used / 1048576)} MB`,
      '',
    );
    // What the process keeps once the garbage is collected: live data, not the load's leftovers.
    line('  processus web après ce ramassage', webProcessMemory(), '');
    for (const holder of heap.holders) console.log(`    ${holder}`);
  }
  if (driver.freshProcess) {
    // The same in a process that loaded nothing before (the pages above leave garbage behind).
    await driver.freshProcess();
    await driver.run(
      `sessionStorage.setItem('talvek-session-uid', ${JSON.stringify(accountId)}); return true;`,
    );
    await driver.reload();
    // What the engine and the application take before any register: the floor under the figure.
    await driver.run(`${HELPERS} await until(() => $('[data-testid="accueil"]')); return true;`);
    await new Promise((r) => setTimeout(r, 3000));
    line('processus web neuf, tableau de bord seul', webProcessMemory(), '');
    await driver.run(EVERY_MODULE(modules));
    await new Promise((r) => setTimeout(r, 3000));
    line('processus web neuf, les cinq registres chargés', webProcessMemory(), '');
    // What stays once the engine has had time to collect by itself, nothing being done.
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    line(`  le même ${SETTLE_MS / 1000} s plus tard, sans rien faire`, webProcessMemory(), '');
    if (driver.heap) {
      const heap = await driver.heap();
      line(
        '  tas JavaScript / processus après un ramassage',
        `${Math.round(heap.used / 1048576)} MB`,
        webProcessMemory(),
      );
    }
  }
}

async function verify(driver: Driver): Promise<void> {
  const verifications: { verify: number; bare: number; entries: number; text: string }[] = [];
  for (let i = 0; i < 3; i++) {
    await driver.reload();
    verifications.push(await driver.run(VERIFY));
  }
  const last = verifications[verifications.length - 1];
  line(
    `vérification du journal (${last?.entries} entrées ; 1re / médiane)`,
    ms(verifications[0]?.verify ?? NaN),
    ms(median(verifications.map((v) => v.verify))),
  );
  firstAndMedian(
    '  getAll nu des mêmes entrées (1re / médiane)',
    verifications.map((v) => v.bare),
  );
  console.log(`  (${last?.text})`);
}

async function imports(driver: Driver, headings: string[]): Promise<void> {
  for (const lines of IMPORTS) {
    await driver.reload();
    const body = IMPORT(lines, headings);
    const done =
      process.env.BENCH_COUNT === '1'
        ? await driver
            .run<{ value: { ms: number; text: string }; parts: Record<string, number> }>(COUNTED(body))
            .then(({ value, parts }) => {
              const sizes = Object.entries(parts).map(
                ([part, bytes]) => `${part} ${Math.round(bytes / 1024)}`,
              );
              console.log(`  (Kio lus et écrits par magasin, en JSON : ${sizes.join(', ')})`);
              return value;
            })
        : await profiled<{ ms: number; text: string }>(driver, `import-${lines}`, body);
    line(`import CSV de ${lines.toLocaleString('fr-FR')} lignes`, ms(done.ms), '');
    console.log(`  (${done.text})`);
  }
}

if (process.env.BENCH_SCRIPTS_DIR) {
  // For a profiler: the page scripts as files (helpers, and the filling as one expression).
  const dir = process.env.BENCH_SCRIPTS_DIR;
  const account = accountRecord('proprietaire', 'proprietaire', '123456');
  const sizes = Object.fromEntries(
    CATALOGUE.map((m, i) => [m.table, i === 0 ? MAIN_RECORDS : OTHER_RECORDS]),
  );
  writeFileSync(join(dir, 'helpers.js'), HELPERS);
  writeFileSync(join(dir, 'fill.js'), `(async () => { ${fillScript(account, sizes)} })()`);
  process.exit(0);
}

const [engine = 'chromium', target] = process.argv.slice(2);
const driver =
  engine === 'webkit'
    ? await webkitDriver(resolve(target ?? resolve(ROOT, 'build/talvek-ombrel')))
    : engine === 'minibrowser'
      ? await miniBrowserDriver(resolve(target ?? resolve(ROOT, 'dist')))
      : await chromiumDriver(resolve(target ?? resolve(ROOT, 'dist')));
try {
  const account = accountRecord('proprietaire', 'proprietaire', '123456');
  const sizes = Object.fromEntries(
    CATALOGUE.map((m, i) => [m.table, i === 0 ? MAIN_RECORDS : OTHER_RECORDS]),
  );
  const start = performance.now();
  await driver.run(fillScript(account, sizes));
  console.log(`(remplissage : ${((performance.now() - start) / 1000).toFixed(1)} s)`);
  const names: Record<string, string> = {
    webkit: 'WebKitGTK (fenêtre réelle)',
    minibrowser: 'WebKitGTK (MiniBrowser, interface servie en boucle locale)',
  };
  await measure(driver, names[engine] ?? 'Chromium', String(account.id));
} finally {
  await driver.close();
}
