// Over 400 lines: the collaborator's session cases share one fake main device and its answers.
import { describe, expect, it } from 'vitest';
import type { RecordValues } from '../core/catalogue/types';
import { hashSecret, signInProof } from '../core/secrets';
import { memoryStorage } from '../core/storage';
import { QUEUE_KEY, readQueue } from './offlineQueue';
import { SecondaryApi } from './secondaryApi';
import { SecondarySession, TOKEN_KEY } from './secondarySession';

const T = 'projets_conventions_ong';
type Reply = { status: number; body?: unknown } | 'panne';

/** A main device that answers each route from a script of replies, and records what it got. */
function mainDevice(script: Record<string, Reply[]>) {
  const received: { path: string; body: Record<string, unknown>; auth: string | null }[] = [];
  const fetcher = (async (url: string, init: RequestInit = {}) => {
    const path = url.split('?')[0]!;
    const headers = new Headers(init.headers);
    received.push({
      path,
      body: init.body ? JSON.parse(String(init.body)) : {},
      auth: headers.get('Authorization'),
    });
    const reply = script[path]?.shift() ?? { status: 200, body: { ok: true } };
    if (reply === 'panne') throw new TypeError('Failed to fetch');
    return new Response(JSON.stringify(reply.body ?? {}), { status: reply.status });
  }) as unknown as typeof fetch;
  return { api: new SecondaryApi(fetcher), received };
}

const ACCOUNTS = {
  awa: { id: 'c1', identifiant: 'awa', nom_complet: 'Awa K.', role: 'operateur' },
  ben: { id: 'c2', identifiant: 'ben', nom_complet: 'Ben M.', role: 'gestionnaire' },
};

const snapshot = (records: object[], compte: object = ACCOUNTS.awa) => ({
  status: 200,
  body: {
    ok: true,
    revision: 3,
    compte,
    structure: { nomOrganisme: 'ONG Espoir' },
    tables: { [T]: records },
  },
});

function signedIn(script: Record<string, Reply[]>, device = memoryStorage(), token = 'jeton') {
  const session = memoryStorage({ [TOKEN_KEY]: token });
  const main = mainDevice(script);
  const s = new SecondarySession(
    { estSecondaire: true },
    {
      api: main.api,
      session,
      device,
      newId: () => 'op-neuf',
      now: () => new Date('2026-12-01T10:00:00.000Z'),
    },
  );
  return { s, main, device, session };
}

describe('a secondary session', () => {
  it('resumes the stored token, takes the account, identity and tables of the snapshot', async () => {
    const { s } = signedIn({
      '/api/wifi/snapshot': [snapshot([{ id: 'a' }, { id: 'f', est_formation: true }])],
    });
    await s.resume();
    expect(s.state.compte).toMatchObject({ identifiant: 'awa', role: 'operateur' });
    expect(s.state.structure.nomOrganisme).toBe('ONG Espoir');
    expect(s.state.tables[T]).toHaveLength(2);
    expect(s.state.online).toBe(true);
  });

  it('forgets a stored token the main device no longer accepts and keeps its sentence', async () => {
    const { s, session } = signedIn({
      '/api/wifi/snapshot': [
        { status: 401, body: { ok: false, erreur: 'Session révoquée par le Propriétaire.' } },
      ],
    });
    await s.resume();
    expect(s.state.compte).toBeUndefined();
    expect(s.state.message).toBe('Session révoquée par le Propriétaire.');
    expect(session.dump()).toEqual({});
  });

  it('queues a change made offline, shows it at once, and replays it when the network is back', async () => {
    const { s, main, device } = signedIn({
      '/api/wifi/snapshot': [snapshot([{ id: 'a' }]), snapshot([{ id: 'a' }, { id: 'n', nom: 'x' }])],
      '/api/wifi/mutate': ['panne', { status: 200, body: { ok: true, revision: 5 } }],
    });
    await s.resume();
    const outcome = await s.mutate({
      type: 'upsert',
      table: T,
      record: { id: 'n', nom: 'x', op_uuid: 'op-1' },
      base_version: 0,
    });
    expect(outcome).toMatchObject({ ok: true, horsLigne: true });
    expect(s.state.online).toBe(false);
    expect(s.state.tables[T]!.map((r) => r.id)).toEqual(['n', 'a']);
    expect(JSON.parse(device.dump()[QUEUE_KEY]!)).toEqual([
      {
        op_uuid: 'op-1',
        type: 'upsert',
        table: T,
        record: { id: 'n', nom: 'x', op_uuid: 'op-1' },
        base_version: 0,
        cree_le: '2026-12-01T10:00:00.000Z',
        compte_id: 'c1',
        identifiant: 'awa',
      },
    ]);
    await s.tick();
    expect(s.state.pending).toEqual([]);
    expect(s.state.online).toBe(true);
    const sent = main.received.filter((r) => r.path === '/api/wifi/mutate');
    expect(sent.map((r) => [r.body.op_uuid, r.body.force, r.auth])).toEqual([
      ['op-1', false, 'Bearer jeton'],
      ['op-1', false, 'Bearer jeton'],
    ]);
  });

  it.each<[string, Reply, object]>([
    [
      'a role refusal',
      {
        status: 403,
        body: {
          ok: false,
          erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.',
        },
      },
      { ok: false, message: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' },
    ],
    [
      'a 403 without a sentence',
      { status: 403, body: {} },
      { ok: false, message: 'Action refusée pour votre rôle.' },
    ],
    [
      'a refusal of the request',
      { status: 400, body: { ok: false, erreur: 'Identifiant à supprimer manquant.' } },
      { ok: false, message: 'Identifiant à supprimer manquant.' },
    ],
    [
      'an unreadable answer',
      { status: 500, body: 'x' },
      { ok: false, message: "Action refusée par l'appareil maître." },
    ],
  ])('answers a delete met by %s with its sentence and queues nothing', async (_l, reply, expected) => {
    const { s } = signedIn({ '/api/wifi/snapshot': [snapshot([{ id: 'a' }])], '/api/wifi/mutate': [reply] });
    await s.resume();
    expect(await s.mutate({ type: 'delete', table: T, id: 'a' })).toEqual(expected);
    expect(s.state.pending).toEqual([]);
    expect(s.state.compte).toBeDefined();
  });

  it('hands a 409 to the conflict list, then settles it by resending its version with force', async () => {
    const current = { id: 'a', nom: 'là-bas', version_enregistrement: 4 };
    const { s, main } = signedIn({
      '/api/wifi/snapshot': [snapshot([current])],
      '/api/wifi/mutate': [
        {
          status: 409,
          body: {
            ok: false,
            conflict: true,
            erreur: 'Conflit de version : cette fiche a été modifiée ailleurs.',
            current,
            revision: 9,
          },
        },
      ],
    });
    await s.resume();
    const outcome = await s.mutate({
      type: 'upsert',
      table: T,
      record: { id: 'a', nom: 'ici' },
      base_version: 3,
    });
    expect(outcome).toEqual({
      ok: false,
      conflit: true,
      message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
    });
    expect(s.state.conflicts).toEqual([
      { id: 'a', table: T, local: { id: 'a', nom: 'ici' }, distant: current, source: 'wifi' },
    ]);
    await s.settle(s.state.conflicts[0]!, 'local');
    const last = main.received.filter((r) => r.path === '/api/wifi/mutate').at(-1)!;
    expect(last.body).toMatchObject({
      op_uuid: 'op-neuf',
      base_version: 4,
      force: true,
      record: { id: 'a', nom: 'ici' },
    });
    expect(s.state.conflicts).toEqual([]);
  });

  it('signs out when the main device revokes the session during a write, keeping the sentence', async () => {
    const { s, session } = signedIn({
      '/api/wifi/snapshot': [snapshot([])],
      '/api/wifi/mutate': [
        { status: 401, body: { ok: false, erreur: 'Session révoquée par le Propriétaire.' } },
      ],
    });
    await s.resume();
    expect(await s.mutate({ type: 'upsert', table: T, record: { id: 'z' } })).toEqual({
      ok: false,
      message: 'Session révoquée par le Propriétaire.',
    });
    expect(s.state).toMatchObject({
      compte: undefined,
      token: undefined,
      message: 'Session révoquée par le Propriétaire.',
    });
    expect(session.dump()).toEqual({});
  });

  it('signs out by forgetting the token before telling the main device, and ignores a failed request', async () => {
    const { s, main, session } = signedIn({
      '/api/wifi/snapshot': [snapshot([])],
      '/api/wifi/logout': ['panne'],
    });
    await s.resume();
    await s.signOut("Vous avez été déconnecté de l'équipe.");
    expect(session.dump()).toEqual({});
    expect(s.state.message).toBe("Vous avez été déconnecté de l'équipe.");
    expect(main.received.at(-1)).toMatchObject({ path: '/api/wifi/logout', auth: 'Bearer jeton' });
  });
});

describe('one phone shared by two accounts', () => {
  const mutations = (received: { path: string; body: Record<string, unknown>; auth: string | null }[]) =>
    received.filter((r) => r.path === '/api/wifi/mutate').map((r) => [r.body.op_uuid, r.auth]);

  it("keeps each account's offline changes for it alone: sent, shown and counted under its author only", async () => {
    const phone = memoryStorage({
      // Left by an earlier version of the interface, which did not record authors.
      [QUEUE_KEY]: JSON.stringify([{ op_uuid: 'ancien', type: 'upsert', table: T, record: { id: 'v' } }]),
    });
    const rows = [{ id: 'a' }, { id: 'b' }];

    // Awa, offline, deletes a record, then signs out.
    const awa = signedIn(
      { '/api/wifi/snapshot': [snapshot(rows)], '/api/wifi/mutate': ['panne'] },
      phone,
      'jeton-awa',
    );
    await awa.s.resume();
    expect((await awa.s.mutate({ type: 'delete', table: T, id: 'a' })).horsLigne).toBe(true);
    expect(awa.s.state.pending.map((q) => q.op_uuid)).toEqual(['op-neuf']);
    expect(awa.s.state.tables[T]!.map((r) => r.id)).toEqual(['b']);
    await awa.s.signOut("Vous avez été déconnecté de l'équipe.");
    expect(readQueue(phone).map((q) => [q.op_uuid, q.compte_id, q.identifiant])).toEqual([
      ['ancien', undefined, undefined],
      ['op-neuf', 'c1', 'awa'],
    ]);

    // Ben signs in next: Awa's delete is neither shown nor counted nor sent with his session.
    const ben = signedIn(
      {
        '/api/wifi/snapshot': [snapshot(rows, ACCOUNTS.ben), snapshot(rows, ACCOUNTS.ben)],
        '/api/wifi/mutate': ['panne', { status: 200, body: { ok: true } }],
      },
      phone,
      'jeton-ben',
    );
    await ben.s.resume();
    expect(ben.s.state.pending).toEqual([]);
    expect(ben.s.state.tables[T]!.map((r) => r.id)).toEqual(['a', 'b']);
    await ben.s.mutate({ type: 'upsert', table: T, record: { id: 'c', op_uuid: 'op-ben' } });
    expect(ben.s.state.tables[T]!.map((r) => r.id)).toEqual(['c', 'a', 'b']);
    await ben.s.tick();
    expect(mutations(ben.main.received)).toEqual([
      ['op-ben', 'Bearer jeton-ben'],
      ['op-ben', 'Bearer jeton-ben'],
    ]);
    expect(ben.main.received.filter((r) => r.path === '/api/wifi/mutate').at(-1)!.body).toEqual({
      op_uuid: 'op-ben',
      type: 'upsert',
      table: T,
      record: { id: 'c', op_uuid: 'op-ben' },
      cree_le: '2026-12-01T10:00:00.000Z',
      force: false,
    });
    expect(readQueue(phone).map((q) => q.op_uuid)).toEqual(['ancien', 'op-neuf']);
    expect(ben.s.state.queue.map((q) => q.op_uuid)).toEqual(['ancien', 'op-neuf']);

    // Awa comes back: her delete goes with her own session; the entry without an author stays.
    const back = signedIn(
      {
        '/api/wifi/snapshot': [snapshot(rows), snapshot([{ id: 'b' }])],
        '/api/wifi/mutate': [{ status: 200, body: { ok: true } }],
      },
      phone,
      'jeton-awa-2',
    );
    await back.s.resume();
    expect(back.s.state.pending.map((q) => q.op_uuid)).toEqual(['op-neuf']);
    await back.s.tick();
    expect(mutations(back.main.received)).toEqual([['op-neuf', 'Bearer jeton-awa-2']]);
    expect(back.main.received.find((r) => r.path === '/api/wifi/mutate')!.body).not.toHaveProperty(
      'compte_id',
    );
    expect(readQueue(phone).map((q) => q.op_uuid)).toEqual(['ancien']);
    expect(back.s.state.pending).toEqual([]);
  });

  it("settles a conflict by dropping only the signed-in account's queued changes of the record", async () => {
    const phone = memoryStorage({
      [QUEUE_KEY]: JSON.stringify([
        {
          op_uuid: 'ben-a',
          type: 'upsert',
          table: T,
          record: { id: 'a' },
          compte_id: 'c2',
          identifiant: 'ben',
        },
        {
          op_uuid: 'awa-a',
          type: 'upsert',
          table: T,
          record: { id: 'a' },
          compte_id: 'c1',
          identifiant: 'awa',
        },
        {
          op_uuid: 'awa-b',
          type: 'upsert',
          table: T,
          record: { id: 'b' },
          compte_id: 'c1',
          identifiant: 'awa',
        },
      ]),
    });
    const { s } = signedIn({ '/api/wifi/snapshot': [snapshot([{ id: 'a' }])] }, phone);
    await s.resume();
    await s.settle({ table: T, id: 'a', local: { id: 'a' }, distant: { id: 'a' } }, 'distant');
    expect(readQueue(phone).map((q) => q.op_uuid)).toEqual(['ben-a', 'awa-b']);
  });
});

describe('the sign-in call', () => {
  it('proves the hashes against a fresh challenge, with a new salt and new hashes on a first access', async () => {
    const challenge = 'c'.repeat(64);
    const main = mainDevice({
      '/api/wifi/salt': [{ status: 200, body: { ok: true, sel_hex: '00ff', challenge } }],
      '/api/wifi/login': [{ status: 200, body: { ok: true, token: 't' } }],
    });
    const progress: number[] = [];
    await main.api.login({
      identifiant: ' Awa ',
      sel: '00ff',
      pin: '111111',
      motDePasse: 'initial1',
      codeInvite: '482915',
      nouveauPin: '222222',
      nouveauMotDePasse: 'personnel',
      deviceLabel: 'iPhone / iPad',
      onProgress: (f) => progress.push(f),
    });
    expect(main.received.map((r) => r.path)).toEqual(['/api/wifi/salt', '/api/wifi/login']);
    const body = main.received[1]!.body;
    expect(body.identifiant).toBe('awa');
    expect(JSON.stringify(body)).not.toMatch(/111111|222222|initial1|personnel/);
    const pinHash = await hashSecret('111111', '00ff');
    expect(body).not.toHaveProperty('pin_hash_hex');
    expect(JSON.stringify(body)).not.toContain(pinHash);
    expect(body.challenge).toBe(challenge);
    expect(body.preuve_pin).toBe(signInProof(pinHash, challenge));
    expect(body.preuve_mdp).toBe(signInProof(await hashSecret('initial1', '00ff'), challenge));
    expect(body.nouveau_sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(body.nouveau_mdp_hash_hex).toMatch(/^[0-9a-f]{64}$/);
    expect(progress.at(-1)).toBe(1);
  });

  it("answers the main device's refusal of the challenge without sending anything", async () => {
    const refusal = { ok: false, erreur: 'Ce compte a été révoqué par le Propriétaire.' };
    const main = mainDevice({ '/api/wifi/salt': [{ status: 403, body: refusal }] });
    const answer = await main.api.login({
      identifiant: 'awa',
      sel: '00ff',
      pin: '111111',
      motDePasse: '',
      codeInvite: '',
      nouveauPin: '',
      nouveauMotDePasse: '',
      deviceLabel: 'x',
    });
    expect(answer).toEqual(refusal);
    expect(main.received.map((r) => r.path)).toEqual(['/api/wifi/salt']);
  });
});

/**
 * A main device that numbers its changes as the real one does: every write, removal and
 * publication raises the revision; asked with `depuis`, it answers the records written and the
 * identifiers removed since, unless the revision is older than its log (a whole publication
 * restarts it) or of another run.
 */
function changingMainDevice(random: () => number) {
  let revision = 1;
  let logStart = 1;
  const serie = 'run-1';
  const records = new Map<string, { record: RecordValues; at: number }>();
  const removed = new Map<string, number>();
  const answered = { whole: 0, changes: 0, unchanged: 0 };
  const whole = () => ({
    status: 200,
    body: {
      ok: true,
      revision,
      serie,
      compte: ACCOUNTS.ben,
      structure: {},
      tables: { [T]: [...records.values()].map((e) => e.record) },
      tombstones: [],
    },
  });
  const answer = (query: URLSearchParams) => {
    const since = query.has('depuis') ? Number(query.get('depuis')) : NaN;
    // Now and then the answer of a server that knows nothing of `depuis`.
    if (random() < 0.05 || !Number.isInteger(since) || since < logStart || since > revision) return whole();
    if (query.get('serie') !== serie) return whole();
    if (since === revision) return { status: 200, body: { ok: true, revision, serie, inchange: true } };
    const written = [...records.values()].filter((e) => e.at > since).map((e) => e.record);
    const gone = [...removed].filter(([id, at]) => at > since && !records.has(id)).map(([id]) => id);
    return {
      status: 200,
      body: {
        ok: true,
        revision,
        serie,
        depuis: since,
        changements: written.length ? { [T]: written } : {},
        suppressions: gone.length ? { [T]: gone } : {},
      },
    };
  };
  const fetcher = (async (url: string) => {
    const [path, query = ''] = url.split('?');
    if (path !== '/api/wifi/snapshot') return new Response('{}', { status: 404 });
    const reply = answer(new URLSearchParams(query));
    if ('tables' in reply.body) answered.whole += 1;
    else if ('inchange' in reply.body) answered.unchanged += 1;
    else answered.changes += 1;
    return new Response(JSON.stringify(reply.body), { status: reply.status });
  }) as unknown as typeof fetch;
  return {
    api: new SecondaryApi(fetcher),
    answered,
    whole: () => whole().body.tables[T]!,
    step() {
      const id = `r${Math.floor(random() * 15)}`;
      const roll = random();
      if (roll < 0.55) {
        revision += 1;
        records.set(id, { record: { id, valeur: revision }, at: revision });
      } else if (roll < 0.8) {
        revision += 1;
        if (records.delete(id)) removed.set(id, revision);
      } else if (roll < 0.83) {
        revision += 1;
        logStart = revision; // a whole publication
      }
    },
  };
}

describe('a phone that follows the changes', () => {
  const byId = (list: readonly RecordValues[]) => Object.fromEntries(list.map((r) => [String(r.id), r]));

  it('holds after every poll exactly what the whole snapshot gives, over a random run', async () => {
    let seed = 42;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed / 2 ** 31;
    };
    const main = changingMainDevice(random);
    const s = new SecondarySession(
      { estSecondaire: true },
      { api: main.api, session: memoryStorage({ [TOKEN_KEY]: 'jeton' }), device: memoryStorage() },
    );
    await s.resume();
    for (let i = 0; i < 400; i += 1) {
      const steps = Math.floor(random() * 4);
      for (let k = 0; k < steps; k += 1) main.step();
      await s.refresh();
      expect(byId(s.state.tables[T]!)).toEqual(byId(main.whole()));
    }
    // Every kind of answer was met, and the changes were the rule.
    expect(main.answered.changes).toBeGreaterThan(100);
    expect(main.answered.unchanged).toBeGreaterThan(20);
    expect(main.answered.whole).toBeGreaterThan(5);
    expect(main.answered.whole).toBeLessThan(100);
  });

  it.each<[string, Record<string, unknown>]>([
    [
      'changes from another revision',
      { ok: true, revision: 9, depuis: 2, changements: {}, suppressions: {} },
    ],
    ['no change lists', { ok: true, revision: 9, depuis: 3 }],
    ['an unchanged revision it does not hold', { ok: true, revision: 4, inchange: true }],
    [
      'a list of records that is no list',
      { ok: true, revision: 9, depuis: 3, changements: { [T]: 5 }, suppressions: {} },
    ],
  ])('reads the whole snapshot again after %s', async (_label, odd) => {
    const { s, main } = signedIn({
      '/api/wifi/snapshot': [
        snapshot([{ id: 'a' }]),
        { status: 200, body: odd },
        snapshot([{ id: 'a' }, { id: 'b' }]),
      ],
    });
    await s.resume();
    await s.refresh();
    expect(s.state.tables[T]!.map((r) => r.id)).toEqual(['a', 'b']);
    const asked = main.received.filter((r) => r.path === '/api/wifi/snapshot').length;
    expect(asked).toBe(3);
  });

  it('keeps a change the main device could not keep, shows it, and sends it again until kept', async () => {
    const refusal = {
      status: 503,
      body: {
        ok: false,
        reessayer: true,
        erreur: "L'appareil maître n'a pas pu enregistrer la modification.",
      },
    };
    const { s, main } = signedIn({
      '/api/wifi/snapshot': [snapshot([{ id: 'a' }]), snapshot([{ id: 'a' }, { id: 'n' }])],
      '/api/wifi/mutate': [
        refusal,
        refusal,
        { status: 200, body: { ok: true, idempotent: true, revision: 6 } },
      ],
    });
    await s.resume();
    const outcome = await s.mutate({ type: 'upsert', table: T, record: { id: 'n', op_uuid: 'op-1' } });
    expect(outcome).toMatchObject({
      ok: true,
      message: "L'appareil maître n'a pas pu enregistrer la modification.",
    });
    expect(s.state.online).toBe(true);
    expect(s.state.pending.map((q) => q.op_uuid)).toEqual(['op-1']);
    expect(s.state.tables[T]!.map((r) => r.id)).toEqual(['n', 'a']);
    await s.tick(); // refused again: still queued
    expect(s.state.pending.map((q) => q.op_uuid)).toEqual(['op-1']);
    await s.tick(); // kept at last
    expect(s.state.pending).toEqual([]);
    expect(main.received.filter((r) => r.path === '/api/wifi/mutate').map((r) => r.body.op_uuid)).toEqual([
      'op-1',
      'op-1',
      'op-1',
    ]);
  });
});
