/**
 * The main window while it shares 50 000 records on the local network: the real host under Xvfb
 * (WebKitGTK), its LAN server on loopback, and a collaborator (this script, speaking HTTP) who reads
 * the snapshot every 4 s and changes a record every 2 s. Prints the main thread's longest stall,
 * how many stalls passed 50 ms and what crossed the bridge to publish (the largest message, and all
 * of them together) during 30 s of sharing; asserts nothing.
 * Run: npx tsx bench/lan-ui.ts   (needs build/talvek-ombrel, or the binary in TALVEK_HOST_BINARY:
 * the host embeds the interface it was built with)
 */
import { createHmac, pbkdf2Sync, randomBytes } from 'node:crypto';
import { HostWindow } from '../e2e/host/hostWindow';

const RECORDS = 50_000;
const SHARING_MS = 30_000;
const TABLE = 'projets_conventions_ong';
const byTestId = (id: string): string => `[data-testid="${id}"]`;
const hash = (secret: string, salt: string): string =>
  pbkdf2Sync(secret, Buffer.from(salt, 'hex'), 600_000, 32, 'sha256').toString('hex');
/** What a device sends at sign-in: the server's one-use challenge signed with a stored hash. */
const proof = (hashHex: string, challenge: string): string =>
  createHmac('sha256', hashHex).update(challenge).digest('hex');

async function until<T>(read: () => Promise<T>, ok: (value: T) => boolean, timeoutMs = 120_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value) || Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

/** Writes raw records from..until into module1 in one transaction (the window's own IndexedDB). */
const FILL = `const [from, count, table, done] = arguments;
const request = indexedDB.open('talvek_com_talvek_ombrel');
request.onsuccess = () => {
  const db = request.result;
  let next = from;
  const batch = () => {
    if (next >= count) { db.close(); return done(next); }
    const tx = db.transaction([table], 'readwrite');
    const store = tx.objectStore(table);
    for (; next < count; next++) {
      store.put({ id: 'bench-' + next, code_projet: 'PRO-' + next, date_demarrage: '20/11/2026',
        intitule_projet: 'Forages et comités de gestion de points d eau, lot ' + next,
        nom_bailleur: 'Fondation Eau Vive', domaine_action: 'Eau potable & Assainissement',
        zone_intervention: 'Ngabé', beneficiaires_cibles: 300 + (next % 700), enveloppe_accordee: 5000000 + next,
        statut: 'En exécution', observations: 'Rapport trimestriel attendu auprès du bailleur.',
        op_uuid: 'op-bench-' + next, version_enregistrement: 1, cree_le: '2026-01-05T08:00:00.000Z',
        modifie_le: '2026-02-01T10:30:00.000Z', est_exemple: false, est_formation: false });
    }
    tx.oncomplete = batch;
  };
  batch();
};`;

/** Records the longest gap between 10 ms ticks of the window's main thread. */
const WATCH = `window.benchStalls = { longest: 0, over50: 0, last: performance.now(), list: [] };
window.benchTimer = setInterval(() => {
  const now = performance.now();
  const gap = now - window.benchStalls.last - 10;
  window.benchStalls.last = now;
  if (gap > window.benchStalls.longest) window.benchStalls.longest = gap;
  if (gap > 50) {
    window.benchStalls.over50 += 1;
    window.benchStalls.list.push([performance.timeOrigin + now - gap, gap]);
  }
}, 10);
window.benchCommands = [];
window.benchBridge = { published: 0, whole: 0, largest: 0, bytes: 0, commands: 0 };
const handler = window.webkit.messageHandlers.talvek;
const send = handler.postMessage.bind(handler);
handler.postMessage = (text) => {
  const b = window.benchBridge;
  b.commands += 1;
  window.benchCommands.push([performance.timeOrigin + performance.now(), JSON.parse(text).commande]);
  if (text.includes('"maj_snapshot_wifi"') || text.includes('"maj_changements_wifi"')) {
    b.published += 1; b.bytes += text.length; b.largest = Math.max(b.largest, text.length);
    if (text.includes('"maj_snapshot_wifi"') && text.includes('\\\\"tables\\\\"')) b.whole += 1;
  }
  return send(text);
};`;

const host = await HostWindow.open();
try {
  const { session } = host;
  await session.type(byTestId('champ-pin'), '246810');
  await session.click(byTestId('bouton-creer-proprietaire'));
  await session.element(byTestId('accueil'));
  let start = Date.now();
  for (let from = 0; from < RECORDS; from += 5000)
    await session.executeAsync(FILL, [from, from + 5000, TABLE]);
  console.log(`(remplissage de ${RECORDS} fiches : ${((Date.now() - start) / 1000).toFixed(1)} s)`);
  await session.click(byTestId('nav-equipe'));
  start = Date.now();
  await session.click(byTestId('btn-toggle-wifi'));
  const badge = await until(
    () => session.waitForText(byTestId('badge-serveur-wifi')),
    (text) => text.startsWith('Actif · '),
  );
  console.log(
    `mise en route du partage (premier instantané complet)     ${String(Date.now() - start).padStart(7)} ms`,
  );
  const port = new URL(badge.replace('Actif · ', '')).port;
  const base = `http://127.0.0.1:${port}`;

  await session.type(byTestId('collab-nom'), 'Awa Koné');
  await session.type(byTestId('collab-id'), 'awa');
  await session.type(byTestId('collab-pin'), '111111');
  await session.type(byTestId('collab-mdp'), 'initial1');
  await session.click(`${byTestId('collab-role')} option[value="gestionnaire"]`);
  await session.click(byTestId('btn-creer-collab'));
  const code = await until(
    () => session.waitForText(byTestId('code-invitation-genere')),
    (c) => /^\d{6}$/.test(c),
  );

  const post = async (path: string, body: object, token?: string) => {
    const answer = await fetch(base + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    });
    return (await answer.json()) as Record<string, unknown>;
  };
  const joined = await until(
    () => post('/api/wifi/rejoindre', { code, device_label: 'Banc de mesure' }),
    (a) => a.ok === true,
    10_000,
  );
  const salt = String(joined.sel_hex);
  const newSalt = randomBytes(16).toString('hex');
  const pinHash = hash('111111', salt);
  const passwordHash = hash('initial1', salt);
  const { challenge } = (await (await fetch(`${base}/api/wifi/salt?identifiant=awa`)).json()) as {
    challenge: string;
  };
  const login = await post('/api/wifi/login', {
    identifiant: 'awa',
    challenge,
    preuve_pin: proof(pinHash, challenge),
    preuve_mdp: proof(passwordHash, challenge),
    code_invite: code,
    nouveau_sel_hex: newSalt,
    nouveau_pin_hash_hex: hash('222222', newSalt),
    nouveau_mdp_hash_hex: hash('personnel1', newSalt),
    device_label: 'Banc de mesure',
  });
  if (login.ok !== true) throw new Error(`Connexion du collaborateur refusée : ${JSON.stringify(login)}`);
  const token = String(login.token);

  await session.execute(WATCH);
  const revisionBefore = Number((await (await fetch(`${base}/api/wifi/info`)).json()).revision);
  const end = Date.now() + SHARING_MS;
  let edits = 0;
  let accepted = 0;
  let snapshots = 0;
  let nextSnapshot = 0;
  /** What the collaborator did and when (ms since 1970), to tell what each stall followed. */
  const events: [number, string][] = [];
  while (Date.now() < end) {
    if (Date.now() >= nextSnapshot) {
      events.push([Date.now(), 'lecture de l’instantané par le collaborateur']);
      const answer = await fetch(`${base}/api/wifi/snapshot`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      await answer.arrayBuffer();
      events.push([Date.now(), 'instantané reçu par le collaborateur']);
      snapshots += 1;
      nextSnapshot = Date.now() + 4000;
    }
    const id = `bench-${edits * 97}`;
    const record = {
      id,
      code_projet: `PRO-${edits * 97}`,
      intitule_projet: `Modifié par le collaborateur, passage ${edits}`,
      nom_bailleur: 'Fondation Eau Vive',
      statut: 'En exécution',
    };
    events.push([Date.now(), 'modification envoyée par le collaborateur']);
    const answer = await post(
      '/api/wifi/mutate',
      { op_uuid: `bench-op-${edits}`, type: 'upsert', table: TABLE, record },
      token,
    );
    if (answer.ok === true) accepted += 1;
    edits += 1;
    await new Promise((resolve) => setTimeout(resolve, 2000));
  }
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const stalls = await session.execute<{ longest: number; over50: number; list: [number, number][] }>(
    'clearInterval(window.benchTimer); return window.benchStalls;',
  );
  const commands = await session.execute<[number, string][]>('return window.benchCommands;');
  const bridge = await session.execute<{
    published: number;
    whole: number;
    largest: number;
    bytes: number;
    commands: number;
  }>('return window.benchBridge;');
  const revisionAfter = Number((await (await fetch(`${base}/api/wifi/info`)).json()).revision);
  const applied = await session.executeAsync<number>(
    `const done = arguments[arguments.length - 1];
     const request = indexedDB.open('talvek_com_talvek_ombrel');
     request.onsuccess = () => {
       const tx = request.result.transaction(['journal'], 'readonly');
       const all = tx.objectStore('journal').getAll();
       tx.oncomplete = () => done(all.result.filter((e) => e.utilisateur === 'awa').length);
     };`,
  );
  console.log(
    `partage de ${RECORDS} fiches pendant ${SHARING_MS / 1000} s, ${edits} modifications (${accepted} acceptées), ${snapshots} instantanés lus`,
  );
  console.log(
    `plus long blocage de la fenêtre principale                  ${stalls.longest.toFixed(0).padStart(7)} ms`,
  );
  console.log(
    `blocages de plus de 50 ms                                   ${String(stalls.over50).padStart(7)}`,
  );
  console.log(
    `publications (révisions) pendant la mesure                  ${String(revisionAfter - revisionBefore).padStart(7)}`,
  );
  console.log(`modifications du collaborateur au journal                   ${String(applied).padStart(7)}`);
  const timeline = [...events, ...commands].sort((a, b) => a[0] - b[0]);
  for (const [at, gap] of stalls.list) {
    const before = timeline.filter(([t]) => t <= at).at(-1);
    const after = before ? `, après ${before[1]} (+${Math.round(at - before[0])} ms)` : '';
    console.log(`    blocage de ${gap.toFixed(0).padStart(5)} ms${after}`);
  }
  if (bridge.commands === 0) {
    console.log('(les messages du pont n’ont pas pu être comptés dans cette fenêtre)');
  } else {
    console.log(
      `publications par le pont (dont instantanés complets)        ${String(bridge.published).padStart(7)} (${bridge.whole})`,
    );
    console.log(
      `plus grand message de publication sur le pont               ${(bridge.largest / 1e3).toFixed(1).padStart(7)} ko`,
    );
    console.log(
      `octets de publication passés par le pont                    ${(bridge.bytes / 1e3).toFixed(1).padStart(7)} ko`,
    );
  }
} finally {
  await host.close();
}
