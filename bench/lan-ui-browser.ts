/**
 * The interface's own share of sharing 50 000 records, in headless Chromium: the page runs the
 * built application with a stand-in for the host's bridge that answers the LAN commands in
 * memory and hands over one collaborator's change at every pull. Prints the main thread's longest
 * stall, the stalls over 50 ms and what crossed the bridge to publish (the largest message after
 * the first snapshot, and all of them together) during 30 s of sharing; asserts nothing. The real
 * window and server are measured by bench/lan-ui.ts.
 * Run: npx tsx bench/lan-ui-browser.ts [dist folder]   (default dist/)
 * BENCH_PROFILE=<folder> writes a CPU profile of the sharing with a change at every pull there and
 * prints the functions that took the most time.
 */
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchChromium } from '../e2e/support/chromium';
import { serveDirectory } from '../e2e/support/staticServer';

const RECORDS = 50_000;
const SHARING_MS = 30_000;
const TABLE = 'projets_conventions_ong';
const DIST = resolve(process.argv[2] ?? resolve(import.meta.dirname, '../dist'));
const PROFILE_DIR = process.env.BENCH_PROFILE;

/** The host's LAN commands, answered in the page; every pull brings one collaborator's change. */
const BRIDGE = `(() => {
  let revision = 1, pulls = 0, actif = false;
  const status = () => ({ actif, ip: '192.168.1.23', port: 47820, url_base: actif ? 'http://192.168.1.23:47820' : '', sessions: [], revision });
  window.benchBridge = { published: 0, whole: 0, largest: 0, bytes: 0 };
  const counted = (text, whole) => {
    const b = window.benchBridge;
    b.published += 1; b.bytes += text.length; b.largest = Math.max(b.largest, text.length);
    if (whole) b.whole += 1;
  };
  window.webkit = { messageHandlers: { talvek: { postMessage: async (text) => {
    const { commande, args } = JSON.parse(text);
    window.benchCommands = [...(window.benchCommands ?? []).slice(-50), [performance.now(), commande]];
    if (commande === 'etat_serveur_wifi') return JSON.stringify(JSON.stringify(status()));
    if (commande === 'demarrer_serveur_wifi') { actif = true; revision += 1; return JSON.stringify(JSON.stringify(status())); }
    if (commande === 'arreter_serveur_wifi') { actif = false; return 'null'; }
    if (commande === 'maj_snapshot_wifi' || commande === 'maj_changements_wifi') {
      counted(text, commande === 'maj_snapshot_wifi' && args.snapshotJson.includes('"tables"')); revision += 1;
      return JSON.stringify(JSON.stringify({ ok: true, revision }));
    }
    if (commande === 'tirer_mutations_wifi') {
      pulls += 1;
      if (window.benchIdle) return JSON.stringify(JSON.stringify({ mutations: [], comptes_maj: null, invitations_maj: null, sessions: [], revision }));
      const n = pulls * 97;
      const mutations = [{ op_uuid: 'bench-op-' + pulls, type: 'upsert', table: '${TABLE}', utilisateur: 'awa',
        record: { id: 'bench-' + n, code_projet: 'PRO-' + n, date_demarrage: '20/11/2026', intitule_projet: 'Modifié, passage ' + pulls,
          nom_bailleur: 'Fondation Eau Vive', statut: 'En exécution', version_enregistrement: 2, op_uuid: 'bench-op-' + pulls } }];
      return JSON.stringify(JSON.stringify({ mutations, comptes_maj: null, invitations_maj: null, sessions: [], revision }));
    }
    throw new Error('Commande inconnue : ' + commande);
  } } } };
})();`;

const FILL = `(async () => {
  const db = await new Promise((ok) => { const r = indexedDB.open('talvek_com_talvek_ombrel'); r.onsuccess = () => ok(r.result); });
  for (let next = 0; next < ${RECORDS}; ) {
    await new Promise((done) => {
      const tx = db.transaction(['${TABLE}'], 'readwrite');
      const store = tx.objectStore('${TABLE}');
      for (const end = Math.min(${RECORDS}, next + 10000); next < end; next++) {
        store.put({ id: 'bench-' + next, code_projet: 'PRO-' + next, date_demarrage: '20/11/2026',
          intitule_projet: 'Forages et comités de gestion de points d eau, lot ' + next, nom_bailleur: 'Fondation Eau Vive',
          domaine_action: 'Eau potable & Assainissement', zone_intervention: 'Ngabé', beneficiaires_cibles: 300 + (next % 700),
          enveloppe_accordee: 5000000 + next, statut: 'En exécution', observations: 'Rapport trimestriel attendu auprès du bailleur.',
          op_uuid: 'op-bench-' + next, version_enregistrement: 1, cree_le: '2026-01-05T08:00:00.000Z',
          modifie_le: '2026-02-01T10:30:00.000Z', est_exemple: false, est_formation: false });
      }
      tx.oncomplete = done;
    });
  }
  db.close();
})()`;

const WATCH = `window.benchStalls = { longest: 0, over50: 0, last: performance.now(), list: [] };
window.benchTimer = setInterval(() => {
  const now = performance.now();
  const gap = now - window.benchStalls.last - 10;
  window.benchStalls.last = now;
  if (gap > window.benchStalls.longest) window.benchStalls.longest = gap;
  if (gap > 50) {
    window.benchStalls.over50 += 1;
    // The bridge command asked last before the stall began, to tell what it followed.
    const began = now - gap;
    const before = (window.benchCommands ?? []).filter(([t]) => t <= began).at(-1);
    window.benchStalls.list.push([gap, before ? before[1] + ' (+' + Math.round(began - before[0]) + ' ms)' : '']);
  }
}, 10);`;

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
}

/** The functions that took the most time in a sampled profile, by their own time. */
function heaviest(profile: { nodes: ProfileNode[]; samples: number[]; timeDeltas: number[] }): string[] {
  const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map<string, number>();
  profile.samples.forEach((id, i) => {
    const frame = byNode.get(id)?.callFrame;
    if (!frame) return;
    const name = `${frame.functionName || '(anonyme)'} ${frame.url.split('/').pop() ?? ''}:${frame.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + (profile.timeDeltas[i] ?? 0));
  });
  return [...self]
    .filter(([name]) => !name.startsWith('(idle)'))
    .sort((a, b) => b[1] - a[1])
    .slice(0, 10)
    .map(([name, us]) => `    ${(us / 1000).toFixed(0).padStart(7)} ms  ${name}`);
}

const server = await serveDirectory(DIST);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.addInitScript(BRIDGE);
  await page.goto(`${server.url}index.html`);
  await page.getByTestId('champ-pin').fill('246810');
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('accueil').waitFor();
  await page.evaluate(FILL);
  await page.getByTestId('nav-equipe').click();
  const start = performance.now();
  await page.getByTestId('btn-toggle-wifi').click();
  await page.getByText('Actif · http://192.168.1.23:47820').waitFor({ timeout: 120_000 });
  console.log(
    `mise en route du partage (premier instantané complet)  ${(performance.now() - start).toFixed(0).padStart(7)} ms`,
  );
  const cdp = await page.context().newCDPSession(page);
  for (const idle of [false, true]) {
    await page.evaluate(
      `window.benchIdle = ${idle}; Object.assign(window.benchBridge, { published: 0, whole: 0, largest: 0, bytes: 0 });`,
    );
    await page.evaluate(WATCH);
    const profiling = PROFILE_DIR !== undefined && !idle;
    if (profiling) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    await page.waitForTimeout(SHARING_MS);
    let profile: Parameters<typeof heaviest>[0] | undefined;
    if (profiling) {
      profile = (await cdp.send('Profiler.stop')).profile as unknown as Parameters<typeof heaviest>[0];
      writeFileSync(join(PROFILE_DIR, 'partage-lan.cpuprofile'), JSON.stringify(profile));
    }
    const stalls = (await page.evaluate('clearInterval(window.benchTimer); window.benchStalls')) as {
      longest: number;
      over50: number;
      list: [number, string][];
    };
    const bridge = (await page.evaluate('window.benchBridge')) as {
      published: number;
      whole: number;
      largest: number;
      bytes: number;
    };
    const what = idle ? 'sans modification' : 'une modification du collaborateur à chaque tirage';
    console.log(`partage de ${RECORDS} fiches pendant ${SHARING_MS / 1000} s, ${what}`);
    console.log(
      `  plus long blocage du fil principal                     ${stalls.longest.toFixed(0).padStart(7)} ms`,
    );
    console.log(
      `  blocages de plus de 50 ms                              ${String(stalls.over50).padStart(7)}`,
    );
    console.log(
      `  publications (dont instantanés complets)               ${String(bridge.published).padStart(7)} (${bridge.whole})`,
    );
    console.log(
      `  plus grand message de publication sur le pont          ${(bridge.largest / 1e3).toFixed(1).padStart(7)} ko`,
    );
    console.log(
      `  octets de publication passés par le pont               ${(bridge.bytes / 1e3).toFixed(1).padStart(7)} ko`,
    );
    for (const [gap, after] of stalls.list)
      console.log(`    blocage de ${gap.toFixed(0).padStart(5)} ms${after ? `, après ${after}` : ''}`);
    if (profile) {
      console.log('  fonctions les plus coûteuses (temps propre, profil échantillonné) :');
      for (const line of heaviest(profile)) console.log(line);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
