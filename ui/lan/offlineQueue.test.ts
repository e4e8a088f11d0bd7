import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../core/storage';
import { applyQueued, enqueue, QUEUE_KEY, readQueue, replay, writeQueue } from './offlineQueue';
import type { MutationRequest, SendOutcome } from './secondaryApi';

const T = 'projets_conventions_ong';
const up = (op: string, id: string, extra: object = {}): MutationRequest => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { id, ...extra },
});
const del = (op: string, id: string): MutationRequest => ({ op_uuid: op, type: 'delete', table: T, id });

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
    const result = await replay(queue, async (op) => {
      sent.push(op.op_uuid);
      return answers.shift() ?? ok;
    });
    expect(result.remaining.map((q) => q.op_uuid)).toEqual(remaining);
    expect(result.conflicts).toHaveLength(conflicts);
    expect(result.horsLigne).toBe(horsLigne);
    expect(result.revoque).toBe(revoque);
    expect(sent).toEqual(['1', '2', '3', '4', '5'].slice(0, sent.length));
  });

  it('hands a conflict over with both versions and the wifi source', async () => {
    const result = await replay([up('9', 'r2', { nom: 'ici' })], async () => conflict);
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
