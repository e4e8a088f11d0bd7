import { afterEach, describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { readJournal } from '../core/store/journal';
import { readAll } from '../core/store/records';
import { failWritesAfter } from '../test/faults';
import { PROJECTS, projectValues } from '../test/records';
import { openTestStore } from '../test/store';
import { localChannel, remoteChannel, type Mutation, type MutationOutcome } from './recordChannel';

const m1 = moduleById('module1');

describe('local channel', () => {
  it('keeps normal and training records apart and loads the most recent first', async () => {
    const { store, clock } = await openTestStore();
    const normal = localChannel(store, 'proprietaire', false);
    const training = localChannel(store, 'proprietaire', true);
    await normal.save(PROJECTS, projectValues({ code_projet: 'A' }));
    clock.advance(1000);
    await normal.save(PROJECTS, projectValues({ code_projet: 'B' }));
    await training.save(PROJECTS, projectValues({ code_projet: 'T' }));
    expect((await normal.load(m1)).map((r) => r.code_projet)).toEqual(['B', 'A']);
    expect((await training.load(m1)).map((r) => r.code_projet)).toEqual(['T']);
  });

  it('deletes with one journal entry and reports a failed write instead of throwing', async () => {
    const { store } = await openTestStore();
    const channel = localChannel(store, 'gestionnaire', false);
    const saved = await channel.save(PROJECTS, projectValues());
    const outcome = await channel.remove(PROJECTS, [String(saved.record?.id)]);
    expect(outcome).toEqual({ ok: true, supprimes: [saved.record?.id] });
    expect((await readJournal(store)).map((e) => e.action)).toEqual(['SUPPRESSION_GROUPEE', 'CREATION']);
    expect(await channel.save('table_inconnue', projectValues())).toEqual({
      ok: false,
      message: "La table table_inconnue n'existe pas.",
    });
    expect(await readAll(store, PROJECTS)).toEqual([]);
  });
});

describe('local channel failures', () => {
  let restore: (() => void) | undefined;
  afterEach(() => {
    restore?.();
    restore = undefined;
  });

  it('says what failed on this device when a deletion cannot be written, and deletes nothing', async () => {
    const { store } = await openTestStore();
    const channel = localChannel(store, 'gestionnaire', false);
    const saved = await channel.save(PROJECTS, projectValues());
    restore = failWritesAfter(0);
    const outcome = await channel.remove(PROJECTS, [String(saved.record?.id)]);
    restore();
    restore = undefined;
    expect(outcome).toEqual({
      ok: false,
      supprimes: [],
      message:
        "Suppression impossible sur cet appareil (l'espace de stockage de cet appareil est plein) : " +
        "aucune fiche n'a été supprimée.",
    });
    expect(await readAll(store, PROJECTS)).toHaveLength(1);
  });
});

describe('remote channel', () => {
  const fixed = { now: () => new Date('2026-11-20T09:00:00.000Z'), newId: () => 'nouvel-id' };

  function channelAnswering(...outcomes: MutationOutcome[]) {
    const sent: Mutation[] = [];
    const channel = remoteChannel({
      ...fixed,
      tables: () => ({
        [PROJECTS]: [
          { id: 'f', est_formation: true },
          { id: 'r', modifie_le: 'x' },
        ],
      }),
      send: async (mutation) => {
        sent.push(mutation);
        return outcomes.shift() ?? { ok: true };
      },
    });
    return { channel, sent };
  }

  it('reads the snapshot without training records', async () => {
    const { channel } = channelAnswering();
    expect((await channel.load(m1)).map((r) => r.id)).toEqual(['r']);
  });

  it('sends a complete record with the next version and the base version', async () => {
    const { channel, sent } = channelAnswering({ ok: true, message: 'Appliqué.' });
    const outcome = await channel.save(PROJECTS, { id: 'r', code_projet: 'A' }, 4);
    expect(sent[0]).toEqual({
      type: 'upsert',
      table: PROJECTS,
      base_version: 4,
      record: {
        id: 'r',
        code_projet: 'A',
        op_uuid: 'nouvel-id',
        version_enregistrement: 5,
        cree_le: '2026-11-20T09:00:00.000Z',
        modifie_le: '2026-11-20T09:00:00.000Z',
        est_formation: false,
      },
    });
    expect(outcome).toMatchObject({ ok: true, message: 'Appliqué.' });
  });

  it.each([
    [
      { ok: false, conflit: true },
      {
        ok: false,
        conflit: true,
        message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
      },
    ],
    [
      { ok: true, horsLigne: true },
      {
        ok: true,
        message: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
      },
    ],
    [{ ok: false }, { ok: false, message: "Enregistrement refusé par l'appareil maître." }],
    [
      { ok: false, message: 'Session expirée.' },
      { ok: false, message: 'Session expirée.' },
    ],
  ])('turns the outcome %j of a new record into %j', async (answer, expected) => {
    const { channel, sent } = channelAnswering(answer);
    expect(await channel.save(PROJECTS, { code_projet: 'A' })).toMatchObject(expected);
    expect(sent[0]).not.toHaveProperty('base_version');
    expect((sent[0] as Extract<Mutation, { type: 'upsert' }>).record).toMatchObject({
      id: 'nouvel-id',
      version_enregistrement: 1,
    });
  });

  it('deletes one id at a time and stops at the first refusal', async () => {
    const { channel, sent } = channelAnswering({ ok: true }, { ok: true, horsLigne: true }, { ok: false });
    expect(await channel.remove(PROJECTS, ['a', 'b', 'c', 'd'])).toEqual({
      ok: false,
      supprimes: ['a', 'b'],
      message: "Suppression refusée par l'appareil maître.",
    });
    expect(sent).toHaveLength(3);
    expect(sent[0]).toEqual({ type: 'delete', table: PROJECTS, id: 'a' });
  });

  it('ends a save and a delete whose sender throws with the refusal message instead of a pending promise', async () => {
    const channel = remoteChannel({
      ...fixed,
      tables: () => ({}),
      send: async () => {
        throw new TypeError('Failed to fetch');
      },
    });
    expect(await channel.save(PROJECTS, { code_projet: 'A' })).toEqual({
      ok: false,
      message: "Enregistrement refusé par l'appareil maître.",
    });
    expect(await channel.remove(PROJECTS, ['a'])).toEqual({
      ok: false,
      supprimes: [],
      message: "Suppression refusée par l'appareil maître.",
    });
  });

  it('makes its identifiers without randomUUID, which plain-HTTP pages lack', async () => {
    const sent: Mutation[] = [];
    const channel = remoteChannel({ tables: () => ({}), send: async (m) => (sent.push(m), { ok: true }) });
    const randomUUID = crypto.randomUUID;
    Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      expect((await channel.save(PROJECTS, { code_projet: 'A' })).ok).toBe(true);
    } finally {
      Object.defineProperty(crypto, 'randomUUID', { value: randomUUID, configurable: true });
    }
    const record = (sent[0] as Extract<Mutation, { type: 'upsert' }>).record;
    expect(record.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(record.op_uuid).not.toBe(record.id);
  });
});
