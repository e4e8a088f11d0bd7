import { afterEach, describe, expect, it } from 'vitest';
import { failWritesAfter } from '../../test/faults';
import { ACTIVITIES, PROJECTS, projectValues, storedRecord, tombstone, tombstones } from '../../test/records';
import { openTestStore } from '../../test/store';
import { getEntry, putEntry } from './entries';
import { readJournal, verifyJournal } from './journal';
import { bulkDelete, putRaw, readAll, readAllInChunks, upsert, upsertMany } from './records';
import { mergeTombstones, readTombstones } from './tombstones';

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

describe('upsert', () => {
  it('creates a record with a given id at version 1 and journals its creation', async () => {
    const { store } = await openTestStore();
    const record = await upsert(store, PROJECTS, projectValues({ id: 'p1' }), 'awa');
    expect(record).toMatchObject({
      id: 'p1',
      version_enregistrement: 1,
      cree_le: '2026-11-20T09:15:42.518Z',
      modifie_le: '2026-11-20T09:15:42.518Z',
      est_exemple: false,
      est_formation: false,
      code_projet: 'PRO-2026-0417',
    });
    expect(record.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(await readAll(store, PROJECTS)).toEqual([record]);
    const [entry] = await readJournal(store);
    expect(entry).toMatchObject({
      utilisateur: 'awa',
      action: 'CREATION',
      cible: `${PROJECTS}:p1`,
      details: 'version=1',
    });
  });

  it('draws a new id when none is given or it is empty', async () => {
    const { store } = await openTestStore();
    const a = await upsert(store, PROJECTS, projectValues(), 'proprietaire');
    const b = await upsert(store, PROJECTS, projectValues({ id: '' }), 'proprietaire');
    expect(a.id).not.toBe(b.id);
    expect(await readAll(store, PROJECTS)).toHaveLength(2);
  });

  it('absorbs a replayed operation: one version, one journal entry, the first result', async () => {
    const { store, clock } = await openTestStore();
    const values = projectValues({ id: 'p1', op_uuid: 'op-42' });
    const first = await upsert(store, PROJECTS, values, 'collab_wifi');
    clock.advance(5000);
    const second = await upsert(store, PROJECTS, { ...values, intitule_projet: 'autre' }, 'collab_wifi');
    expect(second).toEqual(first);
    expect(await readAll(store, PROJECTS)).toEqual([first]);
    expect(await readJournal(store)).toHaveLength(1);
  });

  it('numbers versions itself, keeps the creation time and the fields not mentioned', async () => {
    const { store, clock } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('p1', { version_enregistrement: 4, champ_ancien: 'gardé' })]);
    clock.advance(60_000);
    const updated = await upsert(
      store,
      PROJECTS,
      {
        id: 'p1',
        statut: 'Clôturé & Audité',
        version_enregistrement: 1,
        cree_le: '1999-01-01T00:00:00.000Z',
        modifie_le: '1999-01-01T00:00:00.000Z',
        est_formation: true,
      },
      'awa',
    );
    expect(updated).toMatchObject({
      version_enregistrement: 5,
      cree_le: '2026-01-05T08:00:00.000Z',
      modifie_le: '2026-11-20T09:16:42.518Z',
      est_formation: false,
      statut: 'Clôturé & Audité',
      champ_ancien: 'gardé',
      intitule_projet: storedRecord('p1').intitule_projet,
    });
    expect((await readJournal(store))[0]).toMatchObject({ action: 'MODIFICATION', details: 'version=5' });
  });

  it.each([
    ['no version', undefined, 1],
    ['a text version', '7', 8],
    ['a broken version', 'v2', 1],
  ])('restarts or continues the version of a stored record with %s', async (_, stored, expected) => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('p1', { version_enregistrement: stored })]);
    expect((await upsert(store, PROJECTS, { id: 'p1' }, 'awa')).version_enregistrement).toBe(expected);
  });

  it.each([
    ['kept when not given', {}, true],
    ['set false by a form save', { est_exemple: false }, false],
  ])('example flag is %s', async (_, given, expected) => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('ex-module1-1', { est_exemple: true })]);
    expect((await upsert(store, PROJECTS, { id: 'ex-module1-1', ...given }, 'awa')).est_exemple).toBe(
      expected,
    );
  });

  it('revives a deleted record: its tombstone goes, other tombstones stay', async () => {
    const { store } = await openTestStore();
    await mergeTombstones(store, [
      tombstone(PROJECTS, 'p1'),
      tombstone(PROJECTS, 'p2'),
      tombstone(ACTIVITIES, 'p1'),
    ]);
    await upsert(store, PROJECTS, { id: 'p1' }, 'awa');
    expect((await readTombstones(store)).map((t) => `${t.table}:${t.id}`)).toEqual([
      `${PROJECTS}:p2`,
      `${ACTIVITIES}:p1`,
    ]);
  });

  it('writes training records apart: no journal entry, tombstone left in place', async () => {
    const { store } = await openTestStore();
    await mergeTombstones(store, [tombstone(PROJECTS, 'p1')]);
    const record = await upsert(store, PROJECTS, { id: 'p1' }, 'awa', true);
    expect(record.est_formation).toBe(true);
    expect(await readJournal(store)).toEqual([]);
    expect(await readTombstones(store)).toHaveLength(1);
  });

  it('writes nothing when the journal entry cannot be written', async () => {
    const { store } = await openTestStore();
    await mergeTombstones(store, [tombstone(PROJECTS, 'p1')]);
    restore = failWritesAfter(2); // the record and the tombstone list, then the journal entry fails
    await expect(upsert(store, PROJECTS, { id: 'p1' }, 'awa')).rejects.toThrow(/stockage/);
    restore();
    expect(await readAll(store, PROJECTS)).toEqual([]);
    expect(await readTombstones(store)).toHaveLength(1);
    expect(await readJournal(store)).toEqual([]);
  });

  it('refuses a store that is not a module', async () => {
    const { store } = await openTestStore();
    await expect(upsert(store, 'comptes', { id: 'x' }, 'awa')).rejects.toMatchObject({
      code: 'table_inconnue',
    });
  });
});

describe('upsertMany', () => {
  it('writes a list as the same upserts one by one would, whatever order its identifiers sort in', async () => {
    // Drawn identifiers count down, so that the order of the keys is the reverse of the lines'.
    let n = 100;
    const { store } = await openTestStore({
      newId: () => `00000000-0000-4000-8000-${String(n--).padStart(12, '0')}`,
    });
    await upsert(store, PROJECTS, projectValues({ id: 'p5' }), 'awa');
    await mergeTombstones(store, [tombstone(PROJECTS, 'p0'), tombstone(PROJECTS, 'p9')]);
    const lines = [
      projectValues({ code_projet: 'A' }),
      projectValues({ id: 'p5', code_projet: 'B' }),
      projectValues({ code_projet: 'C' }),
      projectValues({ id: 'p5', code_projet: 'D' }),
      projectValues({ id: 'p0', code_projet: 'E' }),
    ];
    const written = await upsertMany(store, PROJECTS, lines, 'awa');
    expect(written.map((r) => [r.code_projet, r.version_enregistrement])).toEqual([
      ['A', 1],
      ['B', 2],
      ['C', 1],
      ['D', 3],
      ['E', 1],
    ]);
    const stored = new Map((await readAll(store, PROJECTS)).map((r) => [r.id, r]));
    expect(stored.size).toBe(4);
    expect(stored.get('p5')).toMatchObject({ code_projet: 'D', version_enregistrement: 3 });
    const code = (cible: string) => stored.get(cible.split(':')[1] ?? '')?.code_projet;
    const journal = (await readJournal(store)).reverse().slice(1);
    expect(journal.map((e) => [e.action, e.details, code(e.cible)])).toEqual([
      ['CREATION', 'version=1', 'A'],
      ['MODIFICATION', 'version=2', 'D'],
      ['CREATION', 'version=1', 'C'],
      ['MODIFICATION', 'version=3', 'D'],
      ['CREATION', 'version=1', 'E'],
    ]);
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 6 });
    expect((await readTombstones(store)).map((t) => t.id)).toEqual(['p9']);
  });
});

describe('bulkDelete', () => {
  it('deletes what exists, leaves a tombstone per identifier and journals the count given', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('a'), storedRecord('c')]);
    expect(await bulkDelete(store, PROJECTS, ['a', 'b'], 'awa')).toBe(2);
    expect((await readAll(store, PROJECTS)).map((r) => r.id)).toEqual(['c']);
    expect(await readTombstones(store)).toEqual([
      { table: PROJECTS, id: 'a', deleted_at: '2026-11-20T09:15:42.518Z', deleted_by: 'awa' },
      { table: PROJECTS, id: 'b', deleted_at: '2026-11-20T09:15:42.518Z', deleted_by: 'awa' },
    ]);
    expect((await readJournal(store))[0]).toMatchObject({
      action: 'SUPPRESSION_GROUPEE',
      cible: PROJECTS,
      details: 'nb=2',
    });
  });

  it('does nothing for an empty list', async () => {
    const { store } = await openTestStore();
    expect(await bulkDelete(store, PROJECTS, [], 'awa')).toBe(0);
    expect(await readJournal(store)).toEqual([]);
    expect(await getEntry(store, 'meta', 'tombstones_sync')).toBeUndefined();
  });

  it('replaces an existing tombstone of the same record in its old position', async () => {
    const { store, clock } = await openTestStore();
    await mergeTombstones(store, [
      tombstone(PROJECTS, 'x'),
      tombstone(PROJECTS, 'a'),
      tombstone(PROJECTS, 'y'),
    ]);
    clock.advance(1000);
    await bulkDelete(store, PROJECTS, ['a'], 'moussa');
    expect(await readTombstones(store)).toEqual([
      tombstone(PROJECTS, 'x'),
      { table: PROJECTS, id: 'a', deleted_at: '2026-11-20T09:15:43.518Z', deleted_by: 'moussa' },
      tombstone(PROJECTS, 'y'),
    ]);
  });

  it('drops the oldest tombstone when the list is full', async () => {
    const { store } = await openTestStore();
    await mergeTombstones(store, tombstones(PROJECTS, 2000));
    await bulkDelete(store, PROJECTS, ['nouveau'], 'awa');
    const list = await readTombstones(store);
    expect(list).toHaveLength(2000);
    expect(list[0]?.id).toBe('t2');
    expect(list[1999]?.id).toBe('nouveau');
  });

  it('deletes training records like the others', async () => {
    const { store } = await openTestStore();
    await upsert(store, PROJECTS, { id: 'f1' }, 'awa', true);
    await bulkDelete(store, PROJECTS, ['f1'], 'awa');
    expect(await readAll(store, PROJECTS)).toEqual([]);
    expect(await readJournal(store)).toHaveLength(1);
  });

  it('leaves records, tombstones and journal as they were when a write fails', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('a')]);
    restore = failWritesAfter(1); // the tombstone list is written, the journal entry fails
    await expect(bulkDelete(store, PROJECTS, ['a'], 'awa')).rejects.toThrow();
    restore();
    expect(await readAll(store, PROJECTS)).toHaveLength(1);
    expect(await readTombstones(store)).toEqual([]);
    expect(await readJournal(store)).toEqual([]);
  });
});

describe('raw writes, whole reads and entries', () => {
  it('writes records exactly as given, without journal or tombstone change', async () => {
    const { store } = await openTestStore();
    const record = storedRecord('r1', { version_enregistrement: 9, op_uuid: 'op-distant' });
    await putRaw(store, PROJECTS, [record]);
    await putRaw(store, 'comptes', [
      { id: 'c1', identifiant: 'proprietaire', role: 'proprietaire', actif: true },
    ]);
    expect(await readAll(store, PROJECTS)).toEqual([record]);
    expect(await readAll(store, 'comptes')).toHaveLength(1);
    expect(await readJournal(store)).toEqual([]);
  });

  it('refuses a whole list when one element has no identifier', async () => {
    const { store } = await openTestStore();
    await expect(putRaw(store, PROJECTS, [storedRecord('ok'), { code_projet: 'X' }])).rejects.toMatchObject({
      code: 'fiche_invalide',
    });
    expect(await readAll(store, PROJECTS)).toEqual([]);
  });

  it.each(['journal', 'meta', 'inconnue'])('refuses to read %s as a list of records', async (name) => {
    const { store } = await openTestStore();
    await expect(readAll(store, name)).rejects.toMatchObject({ code: 'table_inconnue' });
  });

  it('reads and writes settings and technical entries by key', async () => {
    const { store } = await openTestStore();
    await putEntry(store, 'parametres', 'structure', { nomOrganisme: 'ONG Espoir' });
    expect(await getEntry(store, 'parametres', 'structure')).toEqual({
      cle: 'structure',
      valeur: { nomOrganisme: 'ONG Espoir' },
    });
    expect(await getEntry(store, 'meta', 'structure')).toBeUndefined();
  });
});

describe('readAllInChunks', () => {
  it.each([
    [0, 3],
    [2, 3],
    [3, 3],
    [7, 3],
    [9, 3],
  ])('reads %i records as readAll does, in chunks of %i seen in key order', async (n, size) => {
    const { store } = await openTestStore();
    await putRaw(
      store,
      PROJECTS,
      Array.from({ length: n }, (_, i) => storedRecord(`p${String(n - i).padStart(2, '0')}`)),
    );
    const chunks: string[][] = [];
    const all = await readAllInChunks(store, PROJECTS, (chunk) => chunks.push(chunk.map((r) => r.id)), size);
    expect(all).toEqual(await readAll(store, PROJECTS));
    expect(chunks.flat()).toEqual(all.map((r) => r.id));
    expect(chunks.every((c) => c.length <= size)).toBe(true);
  });
});
