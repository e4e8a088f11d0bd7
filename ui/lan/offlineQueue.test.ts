import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../core/storage';
import {
  applyQueued,
  enqueue,
  ownChanges,
  QUEUE_KEY,
  queuedBy,
  readQueue,
  replay,
  waitingNotice,
  writeQueue,
  type QueuedChange,
} from './offlineQueue';
import type { MutationRequest, SendOutcome } from './secondaryApi';

const T = 'projets_conventions_ong';
const up = (op: string, id: string, extra: object = {}): MutationRequest => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { id, ...extra },
});
const del = (op: string, id: string): MutationRequest => ({ op_uuid: op, type: 'delete', table: T, id });
const AWA = { compte_id: 'c-awa', identifiant: 'awa' };
const BEN = { compte_id: 'c-ben', identifiant: 'ben' };

describe('offline queue storage', () => {
  it.each([
    ['absent', undefined, []],
    ['unreadable JSON', '[{', []],
    ['not a list', '{"op_uuid":"a"}', []],
    ['a list with foreign entries', JSON.stringify([up('a', 'r'), 'x', { op_uuid: 'b' }]), [up('a', 'r')]],
  ])('reads %s as %j', (_label, stored, expected) => {
    const storage = memoryStorage(stored === undefined ? {} : { [QUEUE_KEY]: stored });
    expect(readQueue(storage)).toEqual(expected);
  });

  it('ignores a storage that refuses writes', () => {
    const full = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
      removeItem: () => undefined,
    };
    expect(() => writeQueue(full, [up('a', 'r')])).not.toThrow();
  });
});

describe('enqueue', () => {
  it('keeps two changes of the same record made offline, in order', () => {
    expect(
      enqueue(enqueue([], up('a', 'r', { v: 1 })), up('b', 'r', { v: 2 })).map((q) => q.op_uuid),
    ).toEqual(['a', 'b']);
  });

  it('moves a re-queued operation to the end with its new content', () => {
    const queue = enqueue(
      enqueue(enqueue([], up('a', 'r', { v: 1 })), del('b', 's')),
      up('a', 'r', { v: 2 }),
    );
    expect(queue).toEqual([del('b', 's'), up('a', 'r', { v: 2 })]);
  });
});

describe('applyQueued', () => {
  it('puts a new record at the top, replaces a known one in place and removes a deleted one', () => {
    const tables = { [T]: [{ id: 'x', v: 0 }, { id: 'y', v: 0 }, { id: 'z' }] };
    const shown = applyQueued(tables, [
      up('1', 'y', { v: 5 }),
      up('2', 'n'),
      del('3', 'z'),
      up('4', 'o', {}),
    ]);
    expect(shown[T]!.map((r) => r.id)).toEqual(['o', 'n', 'x', 'y']);
    expect(shown[T]![3]).toEqual({ id: 'y', v: 5 });
    expect(tables[T]).toHaveLength(3);
  });
});

describe('replay', () => {
  const ok: SendOutcome = { ok: true };
  const offline: SendOutcome = { ok: false, horsLigne: true };
  const refused: SendOutcome = {
    ok: false,
    erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.',
  };
  const revoked: SendOutcome = { ok: false, revoque: true, erreur: 'Session révoquée par le Propriétaire.' };
  const conflict: SendOutcome = {
    ok: false,
    conflit: true,
    current: { id: 'r2', version_enregistrement: 4 },
  };
  const queue = [up('1', 'r1'), up('2', 'r2'), del('3', 'r3'), up('4', 'r4'), up('5', 'r5')];

  it.each<[string, SendOutcome[], string[], number, boolean, string | undefined]>([
    ['all accepted', [ok, ok, ok, ok, ok], [], 0, false, undefined],
    ['the second meets a network failure', [ok, offline], ['2', '3', '4', '5'], 0, true, undefined],
    [
      'the main device revokes the session midway',
      [ok, revoked],
      ['1', '2', '3', '4', '5'],
      0,
      false,
      'Session révoquée par le Propriétaire.',
    ],
    ['a refusal leaves the queue without retry', [ok, ok, refused, ok, ok], [], 0, false, undefined],
    ['a conflict goes to the dialog', [ok, conflict, ok, ok, ok], [], 1, false, undefined],
    [
      'an already applied operation',
      [{ ok: true, idempotent: true }, ok, ok, ok, ok],
      [],
      0,
      false,
      undefined,
    ],
  ])('%s', async (_label, answers, remaining, conflicts, horsLigne, revoque) => {
    const sent: string[] = [];
    const result = await replay(
      queue.map((q) => queuedBy(q, AWA)),
      AWA.compte_id,
      async (op) => {
        sent.push(op.op_uuid);
        return answers.shift() ?? ok;
      },
    );
    expect(result.remaining.map((q) => q.op_uuid)).toEqual(remaining);
    expect(result.conflicts).toHaveLength(conflicts);
    expect(result.horsLigne).toBe(horsLigne);
    expect(result.revoque).toBe(revoque);
    expect(sent).toEqual(['1', '2', '3', '4', '5'].slice(0, sent.length));
  });

  it('hands a conflict over with both versions and the wifi source', async () => {
    const result = await replay(
      [queuedBy(up('9', 'r2', { nom: 'ici' }), AWA)],
      'c-awa',
      async () => conflict,
    );
    expect(result.conflicts).toEqual([
      {
        id: 'r2',
        table: T,
        local: { id: 'r2', nom: 'ici' },
        distant: { id: 'r2', version_enregistrement: 4 },
        source: 'wifi',
      },
    ]);
  });
});

describe('a queue shared by the accounts of one phone', () => {
  // Awa (operator) and Ben (manager) worked offline in turn; one entry predates authors.
  const shared: QueuedChange[] = [
    queuedBy(up('a1', 'r1', { v: 'awa' }), AWA),
    queuedBy(del('b1', 'r2'), BEN),
    up('old', 'r3', { v: 'old' }),
    queuedBy(del('a2', 'r4'), AWA),
    queuedBy(up('b2', 'r1', { v: 'ben' }), BEN),
    queuedBy(up('a3', 'r5'), AWA),
  ];
  const ids = (list: readonly QueuedChange[]) => list.map((q) => q.op_uuid);
  const ok: SendOutcome = { ok: true };

  it.each<[string, string | undefined, SendOutcome[], string[], string[]]>([
    ['Awa sends only hers', 'c-awa', [], ['a1', 'a2', 'a3'], ['b1', 'old', 'b2']],
    ['Ben sends only his', 'c-ben', [], ['b1', 'b2'], ['a1', 'old', 'a2', 'a3']],
    [
      'a network failure keeps her failing change and her later ones in their places',
      'c-awa',
      [ok, { ok: false, horsLigne: true }],
      ['a1', 'a2'],
      ['b1', 'old', 'a2', 'b2', 'a3'],
    ],
    ['an account that queued nothing sends nothing', 'c-autre', [], [], ids(shared)],
    ['nobody signed in sends nothing', undefined, [], [], ids(shared)],
  ])('%s', async (_label, compteId, answers, sent, remaining) => {
    const got: MutationRequest[] = [];
    const result = await replay(shared, compteId, async (op) => {
      got.push(op);
      return answers.shift() ?? ok;
    });
    expect(ids(got)).toEqual(sent);
    expect(ids(result.remaining)).toEqual(remaining);
    // What stays is untouched, authors included.
    for (const q of result.remaining) expect(shared).toContain(q);
  });

  it('sends the change without its author', async () => {
    const got: MutationRequest[] = [];
    await replay(shared, 'c-ben', async (op) => {
      got.push(op);
      return ok;
    });
    expect(got).toEqual([del('b1', 'r2'), up('b2', 'r1', { v: 'ben' })]);
  });

  it("keeps every author's changes when the main device revokes the session", async () => {
    const result = await replay(shared, 'c-awa', async () => ({ ok: false, revoque: true }));
    expect(result.remaining).toEqual(shared);
    expect(result.revoque).toBe('Session révoquée ou expirée.');
  });

  it("lays over the tables only the signed-in account's own changes", () => {
    const tables = { [T]: [{ id: 'r1', v: 0 }, { id: 'r2' }, { id: 'r4' }] };
    const shown = (compteId?: string) => applyQueued(tables, ownChanges(shared, compteId))[T];
    expect(shown('c-awa')).toEqual([{ id: 'r5' }, { id: 'r1', v: 'awa' }, { id: 'r2' }]);
    expect(shown('c-ben')).toEqual([{ id: 'r1', v: 'ben' }, { id: 'r4' }]);
    expect(shown(undefined)).toEqual(tables[T]);
  });

  it('reads back the stored authors and an entry without one', () => {
    const storage = memoryStorage();
    writeQueue(storage, shared);
    expect(readQueue(storage)).toEqual(shared);
    expect(JSON.parse(storage.dump()[QUEUE_KEY]!)[2]).toEqual(up('old', 'r3', { v: 'old' }));
  });

  it.each<[string, QueuedChange[], string]>([
    ['an empty queue', [], ''],
    ['only entries without an author', [up('old', 'r3')], ''],
    [
      'one author',
      [queuedBy(up('a1', 'r1'), AWA), queuedBy(del('a2', 'r2'), AWA)],
      '2 modification(s) hors ligne en attente sur cet appareil : elles seront envoyées à la connexion de leur auteur (awa).',
    ],
    [
      'two authors, in the order they queued',
      shared,
      '5 modification(s) hors ligne en attente sur cet appareil : elles seront envoyées à la connexion de leur auteur (awa, ben).',
    ],
  ])('tells on the sign-in screen about %s', (_label, queue, line) => {
    expect(waitingNotice(queue)).toBe(line);
  });
});
