/**
 * The main window keeps its network server current by sending it only what changed, with real
 * parts only (the host window under Xvfb and its server, a Chromium phone under a name mapped to
 * loopback): a collaborator's changes come back from the window as changes, never as the whole
 * register, and the server ends up holding exactly what the window's store holds.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './host/hostWindow';
import { ANDROID, PhoneBrowser, type CollaboratorPhone } from './pages/collaboratorPhone';
import { createCollaborator, readMain, startSharing, until } from './pages/mainDeviceTeam';

const PROJECTS = 'projets_conventions_ong';

type Row = Record<string, unknown>;

interface Held {
  tables: Record<string, Row[]>;
  tombstones: Row[];
}

interface BridgeCount {
  published: number;
  whole: number;
  largest: number;
}

/** Counts the publication messages the window sends through its bridge from now on. */
const COUNT_BRIDGE = `window.publicationCount = { published: 0, whole: 0, largest: 0 };
const handler = window.webkit.messageHandlers.talvek;
const send = handler.postMessage.bind(handler);
// Kept alive, or the engine may collect this wrapper and hand the page a fresh, unwatched one.
window.__pontCompte = handler;
handler.postMessage = (text) => {
  const { commande, args } = JSON.parse(text);
  if (commande === 'maj_snapshot_wifi' || commande === 'maj_changements_wifi') {
    const c = window.publicationCount;
    c.published += 1;
    c.largest = Math.max(c.largest, text.length);
    if (commande === 'maj_snapshot_wifi' && JSON.parse(args.snapshotJson).tables !== undefined) c.whole += 1;
  }
  return send(text);
};`;

/** The window's own records (training ones left out) and deletion list, read from its store. */
function readWindow(host: HostWindow, tables: readonly string[]): Promise<Held> {
  return host.session.executeAsync<Held>(
    `const [tables, done] = arguments;
     const request = indexedDB.open('talvek_com_talvek_ombrel');
     request.onsuccess = () => {
       const db = request.result;
       const tx = db.transaction([...tables, 'meta'], 'readonly');
       const reads = tables.map((t) => tx.objectStore(t).getAll());
       const tombstones = tx.objectStore('meta').get('tombstones_sync');
       tx.oncomplete = () => {
         db.close();
         const held = {};
         tables.forEach((t, i) => (held[t] = reads[i].result.filter((r) => r.est_formation !== true)));
         done({ tables: held, tombstones: tombstones.result?.valeur ?? [] });
       };
     };`,
    [tables],
  );
}

/** What the server shows a collaborator: its whole snapshot. */
function readServer(phone: CollaboratorPhone): Promise<Held> {
  return phone.page.evaluate(async () => {
    const token = sessionStorage.getItem('talvek-wifi-secondary-token') ?? '';
    const answer = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${token}` } });
    const body = (await answer.json()) as Held;
    return { tables: body.tables, tombstones: body.tombstones };
  });
}

/** Records by id and deletions by record, so that the order of either does not matter. */
function sorted(held: Held): Held {
  const key = (r: Row) => `${String(r.table ?? '')}\u0000${String(r.id)}`;
  return {
    tables: Object.fromEntries(
      Object.keys(held.tables)
        .sort()
        .map((t) => [t, [...held.tables[t]!].sort((a, b) => key(a).localeCompare(key(b)))]),
    ),
    tombstones: [...held.tombstones].sort((a, b) => key(a).localeCompare(key(b))),
  };
}

describe('publications of the main window', () => {
  let host: HostWindow;
  let phones: PhoneBrowser;
  let awa: CollaboratorPhone;

  beforeAll(async () => {
    host = await HostWindow.open();
    phones = await PhoneBrowser.launch();
    const { origin } = await startSharing(host);
    const link = await createCollaborator(host, 'Awa Koné', 'awa', 'gestionnaire', []);
    awa = await phones.phone(ANDROID);
    await awa.joinWithFirstAccess(origin, link, {
      password: 'initial1',
      pin: '111111',
      newPassword: 'personnel1',
      newPin: '222222',
    });
  }, 180_000);

  afterAll(async () => {
    await phones?.close();
    await host?.close();
  });

  it("sends a collaborator's changes back as changes, and the server ends up holding what the window holds", async () => {
    await host.session.execute(COUNT_BRIDGE);
    const seen = (await readServer(awa)).tables[PROJECTS]!;
    const edited = seen.find((r) => r.id === 'ex-module1-1')!;
    // A new record with another's values and none of its envelope.
    const values: Row = { ...seen.find((r) => r.id === 'ex-module1-2')! };
    delete values.id;
    delete values.op_uuid;
    const changes = [
      {
        op_uuid: 'awa-1',
        type: 'upsert',
        table: PROJECTS,
        record: { ...edited, observations: 'Vu sur le terrain par Awa' },
        base_version: edited.version_enregistrement,
      },
      { op_uuid: 'awa-2', type: 'upsert', table: PROJECTS, record: { ...values, id: 'awa-nouveau' } },
      { op_uuid: 'awa-3', type: 'delete', table: PROJECTS, id: 'ex-module1-3' },
    ];
    for (const change of changes) expect((await awa.sendRaw(change)).status).toBe(200);

    // The window pulls them, writes them as its own records and publishes what it wrote.
    await until(
      () => readMain(host, PROJECTS, 'awa-nouveau'),
      (view) => view.record !== undefined,
    );
    const tables = Object.keys((await readServer(awa)).tables);
    const compared = async () => [sorted(await readWindow(host, tables)), sorted(await readServer(awa))];
    const [held, served] = await until(compared, ([a, b]) => JSON.stringify(a) === JSON.stringify(b));
    expect(served).toEqual(held);
    expect(held!.tables[PROJECTS]!.find((r) => r.id === 'ex-module1-1')).toMatchObject({
      observations: 'Vu sur le terrain par Awa',
    });
    expect(held!.tombstones).toContainEqual(expect.objectContaining({ table: PROJECTS, id: 'ex-module1-3' }));

    // A few more periods: every publication was a change, a few hundred bytes each.
    const count = await until(
      () => host.session.execute<BridgeCount>('return window.publicationCount;'),
      (c) => c.published >= 3,
      60_000,
    );
    expect(count.published).toBeGreaterThanOrEqual(3);
    expect(count.whole).toBe(0);
    expect(count.largest).toBeLessThan(20_000);
  }, 180_000);
});
