/**
 * The encrypted backup in the real window (WebKitGTK through WebKitWebDriver under Xvfb), as the
 * owner runs it: a register of register-sized records (about 650 bytes each, spread over the five
 * modules) written into a fresh installation, exported from the settings, then restored from the
 * settings in another fresh installation. Prints, for the export and the restore, the time from
 * the click to the message, the steps shown on the way, and the peak resident memory (from /proc)
 * of the host, of its web process and of its network process (where the engine keeps IndexedDB).
 * Prints figures only; it asserts nothing.
 *
 *   npx tsx bench/backupWindow.ts [records] [host binary]     (default: 50 000, build/talvek-ombrel)
 */
import { readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { computeFields } from '../ui/core/catalogue/automatic';
import { CATALOGUE } from '../ui/core/catalogue/catalogue';
import { HostWindow } from '../e2e/host/hostWindow';
import { descendants, processes } from './processes';

const RECORDS = Number(process.argv[2] ?? 50_000);
const BINARY = resolve(process.argv[3] ?? resolve(import.meta.dirname, '../build/talvek-ombrel'));
const PHRASE = 'phrase-du-banc-2026';
const byTestId = (id: string): string => `[data-testid="${id}"]`;

/** A register-sized record template per store; the page varies its first columns by number. */
function templates() {
  return CATALOGUE.map((m) => {
    const example = computeFields(m, m.exemples[0] ?? {});
    return { table: m.table, id: m.id, example, code: m.colonnes[0], texte: m.colonnes[2] };
  });
}

const FILL = `
const done = arguments[arguments.length - 1];
const [templates, perModule] = [arguments[0], arguments[1]];
const open = indexedDB.open('talvek_com_talvek_ombrel');
open.onerror = () => done(String(open.error));
open.onsuccess = async () => {
  const db = open.result;
  try {
    for (const t of templates) {
      for (let start = 0; start < perModule; start += 10000) {
        const tx = db.transaction([t.table], 'readwrite');
        const os = tx.objectStore(t.table);
        for (let i = start; i < Math.min(perModule, start + 10000); i++) {
          const r = { ...t.example, id: t.id + '-' + i, op_uuid: 'op-' + t.id + '-' + i,
            version_enregistrement: 1, cree_le: '2026-01-01T00:00:00.000Z',
            modifie_le: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
            est_exemple: false, est_formation: false };
          r[t.code] = t.id.toUpperCase() + '-' + String(i).padStart(6, '0');
          if (t.texte) r[t.texte] = 'Activité communautaire n° ' + i + ' : eau potable et assainissement';
          os.put(r);
        }
        await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onerror = () => reject(tx.error); });
      }
    }
    // Written behind the application's back: its kept counts are dropped, to be rebuilt.
    const tx = db.transaction(['meta'], 'readwrite');
    tx.objectStore('meta').delete('compteurs_fiches');
    await new Promise((resolve) => { tx.oncomplete = resolve; });
    db.close();
    done('');
  } catch (error) {
    done(String(error));
  }
};`;

/** The host, its web process and its network process, below the window's driver. */
function windowProcesses(window: HostWindow): Record<'hôte' | 'web' | 'réseau', number | undefined> {
  const all = processes();
  const below = descendants(all, window.driverPid ?? -1);
  const mine = all.filter((p) => below.has(p.pid));
  const binaryName = BINARY.split('/').at(-1)?.slice(0, 15) ?? '';
  return {
    hôte: mine.find((p) => p.name === binaryName)?.pid,
    web: mine.find((p) => p.name.startsWith('WebKitWebProces'))?.pid,
    réseau: mine.find((p) => p.name.startsWith('WebKitNetworkPr'))?.pid,
  };
}

function kb(pid: number, field: string): number {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** Watches the processes' memory while a step runs: peak resident sets, from the kernel's high-water mark. */
function watchMemory(window: HostWindow) {
  const pids = windowProcesses(window);
  const start: Record<string, number> = {};
  for (const [name, pid] of Object.entries(pids)) {
    if (pid === undefined) continue;
    start[name] = kb(pid, 'VmRSS');
    // Resets the high-water mark, so that VmHWM is the peak of this step alone.
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // not allowed: the peak since start is printed instead
    }
  }
  return () =>
    Object.entries(pids)
      .filter(([, pid]) => pid !== undefined)
      .map(([name, pid]) => {
        const peak = kb(pid as number, 'VmHWM');
        return `${name} ${Math.round((start[name] ?? 0) / 1024)} → ${Math.round(peak / 1024)} Mo`;
      })
      .join('   ');
}

/** Polls the step line and the message until `done` matches; answers the message and the steps seen. */
async function follow(window: HostWindow, done: RegExp, startedAt: number) {
  const steps: string[] = [];
  let last = '';
  for (;;) {
    const step = await window.session.findText(byTestId('etape-sauvegarde')).catch(() => '');
    if (step && step !== last) {
      steps.push(`${((performance.now() - startedAt) / 1000).toFixed(1).padStart(6)} s  ${step}`);
      last = step;
    }
    const message = await window.session.findText(byTestId('message-parametres')).catch(() => '');
    const error = await window.session.findText(byTestId('erreur-sauvegarde')).catch(() => '');
    if (done.test(message) || error) return { message: error || message, steps };
    await new Promise((r) => setTimeout(r, 200));
  }
}

async function createOwner(window: HostWindow): Promise<void> {
  await window.session.type(byTestId('champ-pin'), '246810');
  await window.session.click(byTestId('bouton-creer-proprietaire'));
  await window.session.element(byTestId('accueil'), 30_000);
  await window.session.click(byTestId('bouton-parametres'));
}

function report(label: string, seconds: number, memory: string, steps: string[], message: string) {
  console.log(`${label.padEnd(34)} ${seconds.toFixed(1).padStart(6)} s   pic RSS : ${memory}`);
  for (const step of steps) console.log(`    ${step}`);
  console.log(`    ${message}`);
}

const perModule = Math.ceil(RECORDS / CATALOGUE.length);
console.log(`Fenêtre réelle (${BINARY}) — ${perModule * CATALOGUE.length} fiches`);
/** Fills a fresh installation and exports its backup from the settings; answers the file's path. */
async function exportFrom(source: HostWindow): Promise<string> {
  await createOwner(source);
  const filling = performance.now();
  const failure = await source.session.executeAsync<string>(FILL, [templates(), perModule], 900_000);
  if (failure) throw new Error(failure);
  console.log(`(remplissage : ${((performance.now() - filling) / 1000).toFixed(1)} s)`);
  await source.session.click(byTestId('btn-exporter-sauvegarde'));
  await source.session.type(byTestId('input-phrase-sauvegarde'), PHRASE);
  const peak = watchMemory(source);
  const start = performance.now();
  await source.session.click(byTestId('confirmer-sauvegarde'));
  const { message, steps } = await follow(source, /créée|Échec/, start);
  const seconds = (performance.now() - start) / 1000;
  const path = /Fichier enregistré dans : (.+?\.talvek\.json)/.exec(message)?.[1] ?? '';
  const size = path ? ` (${(statSync(path).size / 1e6).toFixed(1)} Mo)` : '';
  report(`export${size}`, seconds, peak(), steps, message);
  return path;
}

const source = await HostWindow.open(undefined, { binary: BINARY });
// Kept at the close for the restore, removed however the script ends.
process.on('exit', () => rmSync(source.root, { recursive: true, force: true }));
let path: string;
try {
  path = await exportFrom(source);
} finally {
  await source.close(true);
}

const target = await HostWindow.open(undefined, { binary: BINARY });
try {
  if (path) {
    await createOwner(target);
    const peak = watchMemory(target);
    const start = performance.now();
    await target.session.type(byTestId('input-restaurer-sauvegarde'), path);
    await target.session.element(byTestId('input-phrase-sauvegarde'), 600_000);
    const chosen = (performance.now() - start) / 1000;
    await target.session.type(byTestId('input-phrase-sauvegarde'), PHRASE);
    await target.session.click(byTestId('confirmer-sauvegarde'));
    const { message, steps } = await follow(target, /restaurée/, start);
    report(
      'restauration',
      (performance.now() - start) / 1000,
      peak(),
      [`${chosen.toFixed(1).padStart(6)} s  fichier choisi et lu`, ...steps],
      message,
    );
  }
} finally {
  await target.close();
}
