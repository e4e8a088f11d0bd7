// Over 400 lines: the main device's sharing cases share one fake host and store, one scenario per case.
import { describe, expect, it, vi } from 'vitest';
import { resolveConflictInStore } from '../core/store/conflictResolution';
import { getEntry, putEntry } from '../core/store/entries';
import { readWaitingConflicts } from '../core/store/pulledBatch';
import type { Conflict } from '../core/store/syncCompare';
import { readJournal } from '../core/store/journal';
import { bulkDelete, putRaw, readAll, upsert } from '../core/store/records';
import { defaultStructure } from '../core/structure';
import { failWritesAfter } from '../test/faults';
import { PROJECTS, projectValues } from '../test/records';
import { openTestStore } from '../test/store';
import { comparable, FakeServer, RUNNING } from './fakeServer';
import type { LanSession, LanStatus } from './hostLan';
import { BROWSER_ONLY, KEPT_BATCH_KEY, LanControl } from './lanControl';
import { SnapshotBuilder } from './snapshot';

const running = RUNNING;

/** The stand-in server, its commands watched. */
function fakeHost(): FakeServer {
  const host = new FakeServer();
  host.start = vi.fn(host.start);
  host.stop = vi.fn(host.stop);
  host.pull = vi.fn(host.pull);
  host.revoke = vi.fn(host.revoke);
  return host;
}

async function control(options: { bridge?: boolean; status?: LanStatus } = {}) {
  const t = await openTestStore();
  const host = fakeHost();
  const seen = {
    accounts: [] as unknown[],
    invitations: [] as unknown[],
    conflicts: [] as unknown[],
    recounts: 0,
    status: running,
  };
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
        onConflicts: (c) => seen.conflicts.push(...c),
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
    // The batch is stored, then the disk is full half-way through applying it: nothing of it is
    // written, the kept copy stays and nothing is published.
    const restore = failWritesAfter(3);
    await lan.pullAndPublish();
    restore();
    expect(await readAll(store, PROJECTS)).toEqual([]);
    expect(await readJournal(store)).toEqual([]);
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
    expect(await getEntry(store, 'meta', KEPT_BATCH_KEY)).toBeUndefined();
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

  it('after the first whole snapshot, publishes only what changed, and an empty change when nothing did', async () => {
    const { store, host, lan, seen } = await control();
    await upsert(store, PROJECTS, projectValues({ id: 'a' }), 'proprietaire');
    await lan.pullAndPublish();
    await lan.pullAndPublish();
    expect(host.sent.map((s) => s.command)).toEqual(['maj_snapshot_wifi', 'maj_changements_wifi']);
    expect(JSON.parse(host.published[0]!).tables[PROJECTS]).toHaveLength(1);
    expect(JSON.parse(host.published[1]!)).toEqual({});
    await upsert(store, PROJECTS, projectValues({ id: 'b' }), 'proprietaire');
    await bulkDelete(store, PROJECTS, ['a'], 'proprietaire');
    await lan.pullAndPublish();
    expect(JSON.parse(host.published[2]!)).toEqual({
      changements: { [PROJECTS]: [expect.objectContaining({ id: 'b' })] },
      suppressions: { [PROJECTS]: ['a'] },
      tombstones: [expect.objectContaining({ table: PROJECTS, id: 'a' })],
    });
    await putRaw(store, 'comptes', [{ id: 'c9', identifiant: 'zoe', actif: true }]);
    await lan.pullAndPublish();
    expect(JSON.parse(host.published[3]!)).toEqual({ comptes: [expect.objectContaining({ id: 'c9' })] });
    expect(seen.status.revision).toBe(8);
  });

  it('sends the whole snapshot at once to a server that refuses changes, and after a publication that failed', async () => {
    const { store, host, lan } = await control();
    await lan.pullAndPublish();
    await upsert(store, PROJECTS, projectValues({ id: 'a' }), 'proprietaire');
    host.restart();
    await lan.pullAndPublish();
    expect(host.sent.slice(1).map((s) => s.command)).toEqual(['maj_changements_wifi', 'maj_snapshot_wifi']);
    expect(JSON.parse(host.published.at(-1)!).tables[PROJECTS]).toHaveLength(1);

    await upsert(store, PROJECTS, projectValues({ id: 'b' }), 'proprietaire');
    host.hold = Promise.reject(new Error('Pont indisponible'));
    host.hold.catch(() => undefined);
    await lan.pullAndPublish();
    host.hold = undefined;
    await lan.pullAndPublish();
    expect(JSON.parse(host.published.at(-1)!).tables[PROJECTS]).toHaveLength(2);
    expect(comparable(host.state).tables[PROJECTS]!.map((r) => r.id)).toEqual(['a', 'b']);
  });

  it("takes from the server only a first access and the invitations' progress, keeping what the owner changed meanwhile", async () => {
    const { store, host, lan, seen } = await control();
    // Awa was revoked and made manager here while the server held her first access; an
    // invitation was made here that the server did not know yet.
    await putRaw(store, 'comptes', [
      {
        id: 'c1',
        identifiant: 'awa',
        role: 'gestionnaire',
        actif: false,
        premier_acces: true,
        sel_hex: 'ancien',
      },
      { id: 'c3', identifiant: 'ines', role: 'lecteur', actif: true, premier_acces: true, sel_hex: 'x' },
    ]);
    const invitation = (code: string, statut: string) => ({ code, identifiant: 'awa', statut });
    await putEntry(store, 'meta', 'invitations_equipe', [
      invitation('777777', 'active'),
      invitation('482915', 'reservee'),
      invitation('300000', 'consommee'),
    ]);
    const session = {
      token: 't'.repeat(64),
      identifiant: 'awa',
      device_label: 'iPhone / iPad',
    } as LanSession;
    host.queue.push({
      mutations: [],
      comptes_maj: [
        {
          id: 'c1',
          identifiant: 'awa',
          role: 'operateur',
          actif: true,
          premier_acces: false,
          sel_hex: 'neuf',
          pin_hash_hex: 'pin',
          mot_de_passe_hash_hex: 'mdp',
        },
        { id: 'c3', identifiant: 'ines', premier_acces: false, sel_hex: 'y' },
        { id: 'c9', identifiant: 'intrus', role: 'proprietaire', actif: true },
      ],
      invitations_maj: [invitation('482915', 'consommee'), invitation('300000', 'reservee')],
      sessions: [session],
      revision: 12,
    });
    await lan.pullAndPublish();
    expect(await readAll(store, 'comptes')).toEqual([
      {
        id: 'c1',
        identifiant: 'awa',
        role: 'gestionnaire',
        actif: false,
        premier_acces: false,
        sel_hex: 'neuf',
        pin_hash_hex: 'pin',
        mot_de_passe_hash_hex: 'mdp',
      },
      // A first access without its new secrets is not one.
      { id: 'c3', identifiant: 'ines', role: 'lecteur', actif: true, premier_acces: true, sel_hex: 'x' },
    ]);
    expect(seen.accounts).toHaveLength(2);
    const statuses = [
      ['777777', 'active'],
      ['482915', 'consommee'],
      ['300000', 'consommee'],
    ];
    const stored = (await getEntry<{ code: string; statut: string }[]>(store, 'meta', 'invitations_equipe'))
      ?.valeur;
    expect(stored?.map((i) => [i.code, i.statut])).toEqual(statuses);
    expect((seen.invitations as { code: string; statut: string }[]).map((i) => [i.code, i.statut])).toEqual(
      statuses,
    );
    expect(seen.status.sessions).toEqual([session]);
    const published = JSON.parse(host.published[0]!);
    expect(published.comptes.map((a: { id: string; actif: boolean }) => [a.id, a.actif])).toEqual([
      ['c1', false],
      ['c3', true],
    ]);
    expect(published.invitations).toHaveLength(3);
  });

  it('publishes a revocation at once while a pull is waiting for the host, and while a batch is kept', async () => {
    const { store, host, lan } = await control();
    await putRaw(store, 'comptes', [
      { id: 'c1', identifiant: 'awa', actif: true, premier_acces: true, sel_hex: 'a' },
    ]);
    let release: () => void = () => undefined;
    const pull = host.pull;
    host.pull = () =>
      new Promise((resolve) => {
        release = () =>
          resolve({
            mutations: [change('op1', 'a', 'X')],
            comptes_maj: [
              {
                id: 'c1',
                premier_acces: false,
                sel_hex: 'neuf',
                pin_hash_hex: 'p',
                mot_de_passe_hash_hex: 'm',
              },
            ],
          });
      });
    const running = lan.pullAndPublish();
    await vi.waitFor(() => expect(release).not.toBe(undefined));
    await putRaw(store, 'comptes', [
      { id: 'c1', identifiant: 'awa', actif: false, premier_acces: true, sel_hex: 'a' },
    ]);
    await lan.teamChanged();
    const first = JSON.parse(host.published[0]!);
    expect(first.tables).toBeUndefined();
    expect(first.comptes).toEqual([expect.objectContaining({ id: 'c1', actif: false })]);

    // The pulled batch cannot be written: it stays kept, and a revocation is still published,
    // carrying the first access the server made so that it does not go back to the old secrets.
    const restore = failWritesAfter(1);
    release();
    await running;
    restore();
    host.pull = pull;
    expect(await readAll(store, PROJECTS)).toEqual([]);
    host.sent.length = 0;
    const fail = failWritesAfter(0);
    await lan.teamChanged();
    fail();
    expect(JSON.parse(host.published[0]!).comptes).toEqual([
      expect.objectContaining({ id: 'c1', actif: false, premier_acces: false, sel_hex: 'neuf' }),
    ]);
  });

  it('leaves a change based on an older version for a person to decide, and publishes the record held here again', async () => {
    const { store, host, lan, seen } = await control();
    // Version 2 went to the collaborators; the owner then saved version 3 here.
    await upsert(store, PROJECTS, projectValues({ id: 'a', statut: 'Prévu' }), 'proprietaire');
    await upsert(store, PROJECTS, projectValues({ id: 'a', statut: 'En exécution' }), 'proprietaire');
    await lan.pullAndPublish();
    await upsert(store, PROJECTS, projectValues({ id: 'a', statut: 'Clôturé' }), 'proprietaire');
    await lan.pullAndPublish();
    const stale = { ...change('op9', 'a', 'Suspendu'), base_version: 2 };
    host.queue.push({ mutations: [stale] });
    await lan.pullAndPublish();
    const [record] = await readAll(store, PROJECTS);
    expect([record?.statut, record?.version_enregistrement]).toEqual(['Clôturé', 3]);
    expect(seen.conflicts).toEqual([
      expect.objectContaining({
        table: PROJECTS,
        id: 'a',
        source: 'wifi',
        local: expect.objectContaining({ statut: 'Clôturé' }),
        distant: expect.objectContaining({ statut: 'Suspendu' }),
      }),
    ]);
    // The server showed the collaborator's version: the publication takes it back.
    expect(JSON.parse(host.published.at(-1)!).changements[PROJECTS][0].statut).toBe('Clôturé');
    // The collaborator's text exists nowhere else: it waits in the store until the owner decides.
    expect(await readWaitingConflicts(store)).toEqual(seen.conflicts);
    await resolveConflictInStore(store, seen.conflicts[0] as Conflict, 'local', 'proprietaire');
    expect(await readWaitingConflicts(store)).toEqual([]);

    // Based on the version held here, or forced after a decision on the device: applied.
    host.queue.push({
      mutations: [
        { ...change('op10', 'a', 'Suspendu'), base_version: 4 },
        { ...change('op11', 'a', 'Abandonné'), base_version: 1, force: true },
      ],
    });
    await lan.pullAndPublish();
    const [after] = await readAll(store, PROJECTS);
    expect([after?.statut, after?.version_enregistrement, seen.conflicts.length]).toEqual([
      'Abandonné',
      6,
      1,
    ]);
  });

  it('sets the envelope here, whatever the device sent, and refuses a record of another shape', async () => {
    const { store, host, lan } = await control();
    const sent = (op: string, id: string, extra: Record<string, unknown>) => ({
      ...change(op, id, 'X'),
      record: { ...projectValues({ id }), ...extra },
    });
    await upsert(store, PROJECTS, { ...projectValues({ id: 'ex' }), est_exemple: true }, 'proprietaire');
    host.queue.push({
      mutations: [
        sent('op1', 'a', {
          est_exemple: true,
          est_formation: true,
          version_enregistrement: 99,
          cree_le: '2001-01-01T00:00:00.000Z',
          op_uuid: 'autre',
        }),
        sent('op2', 'ex', { est_exemple: false }),
        sent('op3', 'b', { intitule_projet: { toString: 0 } }),
        sent('op4', 'c', { amphi: 'B12' }),
      ],
    });
    await lan.pullAndPublish();
    const byId = new Map((await readAll(store, PROJECTS)).map((r) => [r.id, r]));
    expect([...byId.keys()].sort()).toEqual(['a', 'ex']);
    expect(byId.get('a')).toMatchObject({
      est_exemple: false,
      est_formation: false,
      version_enregistrement: 1,
      op_uuid: 'op1',
      cree_le: '2026-11-20T09:15:42.518Z',
    });
    expect(byId.get('ex')).toMatchObject({ est_exemple: true, version_enregistrement: 2 });
    expect(JSON.parse(host.published.at(-1)!).tables[PROJECTS]).toHaveLength(2);
  });

  it('journals each burst of failed sign-ins per identifier and shows them on the card', async () => {
    const { store, host, lan } = await control();
    host.queue.push(
      { echecs_connexion: { awa: 3, inconnu: 12, abime: 'x', zero: 0 } },
      {},
      { echecs_connexion: { awa: 1 } },
    );
    await lan.pullAndPublish();
    await lan.pullAndPublish();
    await lan.pullAndPublish();
    expect((await readJournal(store)).map((e) => [e.action, e.cible, e.details])).toEqual([
      ['ECHECS_CONNEXION_WIFI', 'awa', '1 échec(s) de connexion par le Wi-Fi'],
      ['ECHECS_CONNEXION_WIFI', 'inconnu', '12 échec(s) de connexion par le Wi-Fi'],
      ['ECHECS_CONNEXION_WIFI', 'awa', '3 échec(s) de connexion par le Wi-Fi'],
    ]);
    expect(lan.status.echecs).toEqual({ awa: 1, inconnu: 12 });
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
