import { describe, expect, it, vi } from 'vitest';
import { getEntry } from '../core/store/entries';
import { readJournal } from '../core/store/journal';
import { putRaw, readAll, upsert } from '../core/store/records';
import { defaultStructure } from '../core/structure';
import { failWritesAfter } from '../test/faults';
import { PROJECTS, projectValues } from '../test/records';
import { openTestStore } from '../test/store';
import type { HostLan, LanSession, LanStatus, PullResult } from './hostLan';
import { BROWSER_ONLY, KEPT_BATCH_KEY, LanControl } from './lanControl';
import { SnapshotBuilder } from './snapshot';

const running: LanStatus = {
  actif: true,
  ip: '192.168.1.23',
  port: 47821,
  url_base: 'http://192.168.1.23:47821',
  sessions: [],
  revision: 4,
};

/** A host whose queue the test fills; it counts publications like the real one. */
function fakeHost() {
  const queue: PullResult[] = [];
  const published: string[] = [];
  let revision = 4;
  const host: HostLan & { queue: PullResult[]; published: string[] } = {
    queue,
    published,
    start: vi.fn(async () => running),
    stop: vi.fn(async () => undefined),
    status: async () => running,
    publish: async (text) => {
      published.push(text);
      return { ok: true, revision: ++revision };
    },
    pull: vi.fn(
      async () =>
        queue.shift() ?? { mutations: [], comptes_maj: null, invitations_maj: null, sessions: [], revision },
    ),
    revoke: vi.fn(async () => undefined),
  };
  return host;
}

async function control(options: { bridge?: boolean; status?: LanStatus } = {}) {
  const t = await openTestStore();
  const host = fakeHost();
  const seen = { accounts: [] as unknown[], invitations: [] as unknown[], recounts: 0, status: running };
  const make = () =>
    new LanControl(
      {
        store: t.store,
        host,
        bridge: options.bridge ?? true,
        snapshot: new SnapshotBuilder(t.store, () => ({ structure: defaultStructure(), invitations: [] })),
        user: () => 'proprietaire',
        onStatus: (s) => (seen.status = s),
        onAccounts: (a) => (seen.accounts = a),
        onInvitations: (i) => (seen.invitations = i),
        recount: () => (seen.recounts += 1),
      },
      options.status ?? running,
    );
  return { ...t, host, seen, lan: make(), make };
}

const change = (op: string, id: string, statut: string, who = 'awa') => ({
  op_uuid: op,
  type: 'upsert',
  table: PROJECTS,
  record: { ...projectValues({ id, statut }), op_uuid: op, version_enregistrement: 2 },
  utilisateur: who,
});

describe('pull and publish', () => {
  it('keeps a pulled batch through a failing store write, even across a reload, and applies it in order next time', async () => {
    const { store, host, make, lan } = await control();
    host.queue.push({
      mutations: [
        change('op1', 'a', 'En exécution'),
        change('op2', 'b', 'Clôturé'),
        { op_uuid: 'op3', type: 'delete', table: PROJECTS, id: 'a', utilisateur: '' },
      ],
    });
    // The batch is stored, the first upsert writes its record and its journal entry, then the
    // disk is full: the second upsert fails, and so does every later write of this period.
    const restore = failWritesAfter(3);
    await lan.pullAndPublish();
    restore();
    expect((await readAll(store, PROJECTS)).map((r) => r.id)).toEqual(['a']);
    expect(
      (
        await getEntry<{ mutations: { op_uuid: string }[] }>(store, 'meta', KEPT_BATCH_KEY)
      )?.valeur.mutations.map((m) => m.op_uuid),
    ).toEqual(['op1', 'op2', 'op3']);
    expect(host.published).toHaveLength(0);

    await make().pullAndPublish();
    expect((await readAll(store, PROJECTS)).map((r) => [r.id, r.statut])).toEqual([['b', 'Clôturé']]);
    expect((await readJournal(store)).map((e) => [e.utilisateur, e.action])).toEqual([
      ['collab_wifi', 'SUPPRESSION_GROUPEE'],
      ['awa', 'CREATION'],
      ['awa', 'CREATION'],
    ]);
    expect((await getEntry(store, 'meta', KEPT_BATCH_KEY))?.valeur).toBeNull();
    expect(JSON.parse(host.published[0]!).tables[PROJECTS].map((r: { id: string }) => r.id)).toEqual(['b']);
  });

  it('applies a change pulled twice only once', async () => {
    const { store, host, lan } = await control();
    host.queue.push({ mutations: [change('op1', 'a', 'X')] }, { mutations: [change('op1', 'a', 'X')] });
    await lan.pullAndPublish();
    await lan.pullAndPublish();
    expect((await readAll(store, PROJECTS)).map((r) => r.version_enregistrement)).toEqual([1]);
  });

  it.each([
    [
      'the accounts table',
      { op_uuid: 'x', type: 'upsert', table: 'comptes', record: { id: 'c1', role: 'proprietaire' } },
      'comptes',
    ],
    ['the journal', { op_uuid: 'x', type: 'upsert', table: 'journal', record: { id: 'j' } }, PROJECTS],
    ['a delete without id', { op_uuid: 'x', type: 'delete', table: PROJECTS }, PROJECTS],
    ['an unknown kind', { op_uuid: 'x', type: 'vider', table: PROJECTS }, PROJECTS],
  ])('skips a change aimed at %s', async (_label, mutation, table) => {
    const { store, host, lan } = await control();
    host.queue.push({ mutations: [mutation as never] });
    await lan.pullAndPublish();
    expect(await readAll(store, table)).toEqual([]);
    expect(await readJournal(store)).toEqual([]);
    expect(host.published).toHaveLength(1);
  });

  it('publishes again when nothing happened, without sending the registers again, and in full after a change', async () => {
    const { store, host, lan, seen } = await control();
    await upsert(store, PROJECTS, projectValues({ id: 'a' }), 'proprietaire');
    await lan.pullAndPublish();
    await lan.pullAndPublish();
    expect(host.published).toHaveLength(2);
    expect(JSON.parse(host.published[0]!).tables[PROJECTS]).toHaveLength(1);
    // Nothing changed: the second publication only names the application.
    expect(JSON.parse(host.published[1]!)).toEqual({
      app_nom: 'TALVEK Ombrel Pro',
      app_version: '2.1.0',
      identifiant_paquet: 'com.talvek.ombrel',
    });
    await upsert(store, PROJECTS, projectValues({ id: 'b' }), 'proprietaire');
    await lan.pullAndPublish();
    expect(JSON.parse(host.published[2]!).tables[PROJECTS]).toHaveLength(2);
    await putRaw(store, 'comptes', [{ id: 'c9', identifiant: 'zoe', actif: true }]);
    await lan.pullAndPublish();
    expect(JSON.parse(host.published[3]!).comptes).toHaveLength(1);
    expect(seen.status.revision).toBe(8);
  });

  it('sends the registers again after a publication the host did not take', async () => {
    const { store, host, lan } = await control();
    await lan.pullAndPublish();
    await upsert(store, PROJECTS, projectValues({ id: 'a' }), 'proprietaire');
    const publish = host.publish;
    host.publish = async () => {
      throw new Error('Snapshot JSON invalide : coupure');
    };
    await lan.pullAndPublish();
    host.publish = publish;
    await lan.pullAndPublish();
    expect(JSON.parse(host.published.at(-1)!).tables[PROJECTS]).toHaveLength(1);
  });

  it('writes first-access accounts and invitation statuses, and reports the active sessions', async () => {
    const { store, host, lan, seen } = await control();
    const session = {
      token: 't'.repeat(64),
      identifiant: 'awa',
      device_label: 'iPhone / iPad',
    } as LanSession;
    host.queue.push({
      mutations: [],
      comptes_maj: [{ id: 'c1', identifiant: 'awa', premier_acces: false, sel_hex: 'neuf' }],
      invitations_maj: [{ code: '482915', statut: 'consommee' }],
      sessions: [session],
      revision: 12,
    });
    await lan.pullAndPublish();
    expect(await readAll(store, 'comptes')).toEqual([
      { id: 'c1', identifiant: 'awa', premier_acces: false, sel_hex: 'neuf' },
    ]);
    expect(seen.accounts).toHaveLength(1);
    expect((await getEntry(store, 'meta', 'invitations_equipe'))?.valeur).toEqual([
      { code: '482915', statut: 'consommee' },
    ]);
    expect(seen.invitations).toEqual([{ code: '482915', statut: 'consommee' }]);
    expect(seen.status.sessions).toEqual([session]);
  });

  it('does not overlap runs and does nothing while the server is off', async () => {
    const { host, lan } = await control();
    await Promise.all([lan.pullAndPublish(), lan.pullAndPublish()]);
    expect(host.pull).toHaveBeenCalledTimes(1);
    const off = await control({ status: { ...running, actif: false } });
    await off.lan.pullAndPublish();
    expect(off.host.pull).not.toHaveBeenCalled();
  });
});

describe('the switch and revocation', () => {
  it('starts with a snapshot, journals the address, then stops and journals it', async () => {
    const { store, host, lan } = await control({ status: { ...running, actif: false } });
    expect(await lan.toggle()).toEqual({
      ok: true,
      message:
        "Partage Wi-Fi local actif sur http://192.168.1.23:47821. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    });
    expect(host.start).toHaveBeenCalledWith(expect.stringContaining('"tables"'), 47820);
    expect(lan.status.url_base).toBe('http://192.168.1.23:47821');
    expect((await lan.toggle())?.message).toBe(
      'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
    );
    expect(lan.status.actif).toBe(false);
    expect((await readJournal(store)).map((e) => [e.action, e.cible, e.details])).toEqual([
      ['ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete'],
      ['DEMARRAGE_WIFI_LOCAL', 'http://192.168.1.23:47821', 'actif'],
    ]);
  });

  it('says why the switch failed and keeps the state', async () => {
    const { host, lan } = await control({ status: { ...running, actif: false } });
    vi.mocked(host.start).mockRejectedValueOnce(
      new Error("Impossible d'ouvrir le port Wi-Fi local : Address in use"),
    );
    expect(await lan.toggle()).toEqual({
      ok: false,
      message:
        "Impossible de basculer le serveur Wi-Fi local : Impossible d'ouvrir le port Wi-Fi local : Address in use",
    });
    expect(lan.status.actif).toBe(false);
    const browser = await control({ bridge: false });
    expect(await browser.lan.toggle()).toEqual({ ok: false, message: BROWSER_ONLY });
  });

  it('revokes a device at once and journals who and which token', async () => {
    const session = {
      token: '0123456789abcdef',
      identifiant: 'awa',
      device_label: 'Téléphone / Tablette Android',
    } as LanSession;
    const { store, host, lan } = await control({ status: { ...running, sessions: [session] } });
    expect((await lan.revoke(session)).message).toBe(
      'Appareil « awa (Téléphone / Tablette Android) » déconnecté et révoqué immédiatement.',
    );
    expect(host.revoke).toHaveBeenCalledWith('0123456789abcdef');
    expect(lan.status.sessions).toEqual([]);
    expect((await readJournal(store))[0]).toMatchObject({
      action: 'REVOCATION_APPAREIL_WIFI',
      cible: 'awa (Téléphone / Tablette Android)',
      details: '0123456789',
    });
  });
});
