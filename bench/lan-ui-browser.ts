/**
 * The interface's own share of sharing 50 000 records, in headless Chromium: the page runs the
 * built application with a stand-in for the host's bridge that answers the LAN commands in
 * memory and hands over one collaborator's change at every pull. Prints the main thread's longest
 * stall and the stalls over 50 ms during 30 s of sharing; asserts nothing. The real window and
 * server are measured by bench/lan-ui.ts.
 * Run: npx tsx bench/lan-ui-browser.ts   (needs dist/)
 */
import { resolve } from 'node:path';
import { launchChromium } from '../e2e/support/chromium';
import { serveDirectory } from '../e2e/support/staticServer';

const RECORDS = 50_000;
const SHARING_MS = 30_000;
const TABLE = 'projets_conventions_ong';

/** The host's LAN commands, answered in the page; every pull brings one collaborator's change. */
const BRIDGE = `(() => {
  let revision = 1, pulls = 0, actif = false;
  const status = () => ({ actif, ip: '192.168.1.23', port: 47820, url_base: actif ? 'http://192.168.1.23:47820' : '', sessions: [], revision });
  window.benchBridge = { published: 0, publishedBytes: 0 };
  window.webkit = { messageHandlers: { talvek: { postMessage: async (text) => {
    const { commande, args } = JSON.parse(text);
    if (commande === 'etat_serveur_wifi') return JSON.stringify(JSON.stringify(status()));
    if (commande === 'demarrer_serveur_wifi') { actif = true; revision += 1; return JSON.stringify(JSON.stringify(status())); }
    if (commande === 'arreter_serveur_wifi') { actif = false; return 'null'; }
    if (commande === 'maj_snapshot_wifi') {
      window.benchBridge.published += 1; window.benchBridge.publishedBytes = args.snapshotJson.length; revision += 1;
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

const WATCH = `window.benchStalls = { longest: 0, over50: 0, last: performance.now() };
window.benchTimer = setInterval(() => {
  const now = performance.now();
  const gap = now - window.benchStalls.last - 10;
  window.benchStalls.last = now;
  if (gap > window.benchStalls.longest) window.benchStalls.longest = gap;
  if (gap > 50) window.benchStalls.over50 += 1;
}, 10);`;

const server = await serveDirectory(resolve(import.meta.dirname, '../dist'));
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
  for (const idle of [false, true]) {
    await page.evaluate(`window.benchIdle = ${idle}; window.benchBridge.published = 0;`);
    await page.evaluate(WATCH);
    await page.waitForTimeout(SHARING_MS);
    const stalls = (await page.evaluate('clearInterval(window.benchTimer); window.benchStalls')) as {
      longest: number;
      over50: number;
    };
    const bridge = (await page.evaluate('window.benchBridge')) as {
      published: number;
      publishedBytes: number;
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
      `  instantanés publiés                                    ${String(bridge.published).padStart(7)}`,
    );
    console.log(
      `  taille du dernier instantané publié                    ${(bridge.publishedBytes / 1e6).toFixed(2).padStart(7)} Mo`,
    );
  }
} finally {
  await browser.close();
  await server.close();
}
