import { afterEach, describe, expect, it } from 'vitest';
import { CATALOGUE } from '../catalogue/catalogue';
import { failWritesAfter } from '../../test/faults';
import { ACTIVITIES, PROJECTS, storedActivity, storedRecord, tombstone } from '../../test/records';
import { openTestStore } from '../../test/store';
import { resolveConflictInStore } from './conflictResolution';
import { readJournal } from './journal';
import { bulkDelete, putRaw, readAll, upsert } from './records';
import { compareRecords } from './syncCompare';
import { importSyncPackage, previewSyncPackage, readSyncExport } from './syncPackage';
import { readTombstones } from './tombstones';

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

describe('compareRecords', () => {
  const local = storedRecord('r1', { version_enregistrement: 2 });
  it.each([
    ['an unknown record is added', storedRecord('r9'), 'ajoutes'],
    ['a higher version replaces', storedRecord('r1', { version_enregistrement: 3 }), 'remplaces'],
    [
      'a lower version is ignored',
      storedRecord('r1', { version_enregistrement: 1, statut: 'Clôturé' }),
      'rien',
    ],
    [
      'the same version differing only in time and write identifier is ignored',
      storedRecord('r1', {
        version_enregistrement: 2,
        modifie_le: '2027-01-01T00:00:00.000Z',
        op_uuid: 'autre',
      }),
      'rien',
    ],
    [
      'the same version with one business field changed conflicts',
      storedRecord('r1', { version_enregistrement: 2, statut: 'Clôturé' }),
      'conflits',
    ],
  ])('%s', (_label, incoming, bucket) => {
    const out = compareRecords([local], [incoming], PROJECTS);
    const sizes = {
      ajoutes: out.ajoutes.length,
      remplaces: out.remplaces.length,
      conflits: out.conflits.length,
    };
    expect(sizes).toEqual({
      ajoutes: bucket === 'ajoutes' ? 1 : 0,
      remplaces: bucket === 'remplaces' ? 1 : 0,
      conflits: bucket === 'conflits' ? 1 : 0,
    });
    if (bucket === 'conflits') {
      expect(out.conflits[0]).toEqual({
        table: PROJECTS,
        id: 'r1',
        local,
        distant: incoming,
        source: 'paquet',
      });
    }
  });
});

describe('sync package import', () => {
  it('stores an unknown record exactly as received and journals nothing for it', async () => {
    const { store } = await openTestStore();
    const incoming = storedRecord('r1', { version_enregistrement: 7, op_uuid: 'op-distant' });
    const out = await importSyncPackage(
      store,
      { tables: { [PROJECTS]: [incoming] }, tombstones: [] },
      'chef',
    );
    expect(out).toEqual({ ajoutes: 1, remplaces: 0, supprimes: 0, conflits: [] });
    expect(await readAll(store, PROJECTS)).toEqual([incoming]);
    expect(await readJournal(store)).toEqual([]);
  });

  it('applies the deletions before merging, so a deleted record comes back only when the package still holds it', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('gone'), storedRecord('kept')]);
    await putRaw(store, ACTIVITIES, [storedActivity('a1')]);
    const out = await importSyncPackage(
      store,
      {
        tables: { [PROJECTS]: [storedRecord('kept')], [ACTIVITIES]: [storedActivity('a1')] },
        tombstones: [tombstone(PROJECTS, 'gone'), tombstone(ACTIVITIES, 'a1'), tombstone('inconnue', 'x')],
      },
      'chef',
    );
    // "a1" is deleted by its tombstone, then added back from the tables.
    expect(out).toMatchObject({ ajoutes: 1, remplaces: 0, supprimes: 2 });
    expect((await readAll(store, PROJECTS)).map((r) => r.id)).toEqual(['kept']);
    expect((await readAll(store, ACTIVITIES)).map((r) => r.id)).toEqual(['a1']);
    expect((await readTombstones(store)).map((t) => t.id)).toEqual(['gone', 'a1', 'x']);
    expect((await readJournal(store)).map((e) => [e.action, e.details])).toEqual([
      ['SYNC_TOMBSTONES', 'nb=2'],
    ]);
  });

  it('skips a module whose member is not a list, and refuses a package that is not an object', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('r1')]);
    const out = await importSyncPackage(store, { tables: { [PROJECTS]: 'texte' } }, 'chef');
    expect(out).toEqual({ ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] });
    await expect(importSyncPackage(store, [1, 2], 'chef')).rejects.toThrow();
  });

  // Each package holds good records of two modules and one bad one: nothing of it may be written.
  it.each([
    [
      'a nested value',
      storedActivity('a2', { statut: { toString: 1 } }),
      'Activités Terrain & Missions Village : Le champ « statut » doit contenir un texte, un nombre, oui/non ou rien.',
    ],
    [
      "another module's field",
      storedRecord('a2'),
      "Activités Terrain & Missions Village : Le champ « code_projet » n'existe pas dans le module Activités Terrain & Missions Village.",
    ],
    [
      'a text too long',
      storedActivity('a2', { observations: 'x'.repeat(10_001) }),
      'Activités Terrain & Missions Village : Le champ « observations » dépasse 10\u202f000 caractères.',
    ],
  ])('refuses a package holding a record with %s whole, naming the field', async (_label, bad, sentence) => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('gone')]);
    const pkg = {
      tables: { [PROJECTS]: [storedRecord('p1')], [ACTIVITIES]: [storedActivity('a1'), bad] },
      tombstones: [tombstone(PROJECTS, 'gone')],
    };
    await expect(previewSyncPackage(store, pkg)).rejects.toThrow(sentence);
    await expect(importSyncPackage(store, pkg, 'chef')).rejects.toThrow(sentence);
    expect((await readAll(store, PROJECTS)).map((r) => r.id)).toEqual(['gone']);
    expect(await readAll(store, ACTIVITIES)).toEqual([]);
    expect(await readTombstones(store)).toEqual([]);
  });

  it('leaves every store as it was when a write fails midway', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('p1'), storedRecord('p2', { version_enregistrement: 1 })]);
    await putRaw(store, ACTIVITIES, [storedActivity('a1')]);
    await bulkDelete(store, ACTIVITIES, ['old'], 'chef');
    const snapshot = async () => ({
      tables: await Promise.all(CATALOGUE.map((m) => readAll(store, m.table))),
      tombstones: await readTombstones(store),
      journal: await readJournal(store),
    });
    const before = await snapshot();
    const pkg = {
      tables: {
        [PROJECTS]: [storedRecord('p2', { version_enregistrement: 2 }), storedRecord('p3')],
        [ACTIVITIES]: [storedActivity('a2'), storedActivity('a3')],
      },
      tombstones: [tombstone(PROJECTS, 'p1')],
    };
    // The deletion, its journal entry and the first module's two records pass; the second module fails.
    restore = failWritesAfter(4);
    await expect(importSyncPackage(store, pkg, 'chef')).rejects.toThrow();
    restore();
    restore = undefined;
    expect(await snapshot()).toEqual(before);
    // The same package then imports whole, counted once.
    expect(await importSyncPackage(store, pkg, 'chef')).toMatchObject({
      ajoutes: 3,
      remplaces: 1,
      supprimes: 1,
    });
  });
});

describe('sync package preview', () => {
  it('counts per module what the import then does, and writes nothing', async () => {
    const { store } = await openTestStore();
    const projects = Array.from({ length: 10 }, (_, i) => storedRecord(`p${i + 1}`));
    await putRaw(store, PROJECTS, projects);
    await putRaw(store, ACTIVITIES, [storedActivity('a1'), storedActivity('a2')]);
    const pkg = {
      tables: {
        [PROJECTS]: [
          storedRecord('p11'),
          storedRecord('p11'),
          storedRecord('p2', { version_enregistrement: 4 }),
          storedRecord('p3', { statut: 'Clôturé' }),
          storedRecord('p4', { version_enregistrement: 1, statut: 'Clôturé' }),
          // Deleted by its tombstone first, then added back.
          storedRecord('p1'),
        ],
        [ACTIVITIES]: 'texte',
      },
      tombstones: [
        tombstone(PROJECTS, 'p1'),
        tombstone(PROJECTS, 'p1'),
        tombstone(PROJECTS, 'p5'),
        tombstone(PROJECTS, 'absent'),
        tombstone(ACTIVITIES, 'a2'),
        tombstone(ACTIVITIES, ''),
        tombstone('inconnue', 'x'),
      ],
    };
    const snapshot = async () => ({
      tables: await Promise.all(CATALOGUE.map((m) => readAll(store, m.table))),
      tombstones: await readTombstones(store),
      journal: await readJournal(store),
    });
    const before = await snapshot();

    const rows = await previewSyncPackage(store, pkg);
    expect(await snapshot()).toEqual(before);
    const zero = { fiches: 0, ajoutes: 0, remplaces: 0, supprimes: 0, conflits: 0 };
    expect(rows).toEqual(
      CATALOGUE.map((m) =>
        m.table === PROJECTS
          ? { table: PROJECTS, fiches: 10, ajoutes: 2, remplaces: 1, supprimes: 2, conflits: 1 }
          : m.table === ACTIVITIES
            ? { ...zero, table: ACTIVITIES, fiches: 2, supprimes: 1 }
            : { ...zero, table: m.table },
      ),
    );

    const done = await importSyncPackage(store, pkg, 'chef');
    const sum = (key: 'ajoutes' | 'remplaces' | 'supprimes' | 'conflits') =>
      rows.reduce((n, row) => n + row[key], 0);
    expect({
      ajoutes: done.ajoutes,
      remplaces: done.remplaces,
      supprimes: done.supprimes,
      conflits: done.conflits.length,
    }).toEqual({
      ajoutes: sum('ajoutes'),
      remplaces: sum('remplaces'),
      supprimes: sum('supprimes'),
      conflits: sum('conflits'),
    });
  });
});

describe('sync package export', () => {
  it('carries the non-training records and the deletions, oldest first', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('r1'), storedRecord('t1', { est_formation: true })]);
    await bulkDelete(store, PROJECTS, ['d1'], 'chef');
    await bulkDelete(store, PROJECTS, ['d2'], 'chef');
    const out = await readSyncExport(store);
    expect(out.tables[PROJECTS]?.map((r) => r.id)).toEqual(['r1']);
    expect(Object.keys(out.tables)).toEqual(CATALOGUE.map((m) => m.table));
    expect(out.tombstones.map((t) => t.id)).toEqual(['d1', 'd2']);
  });
});

describe('conflict resolution', () => {
  it.each([
    ['local', 'CONFLIT_RESOLU_LOCAL', 'En exécution'],
    ['distant', 'CONFLIT_RESOLU_DISTANT', 'Clôturé'],
  ] as const)(
    'keeping the %s side of two versions 4 stores version 5 and journals %s',
    async (choice, action, statut) => {
      const { store, clock } = await openTestStore();
      const local = storedRecord('r1', { version_enregistrement: 4 });
      await putRaw(store, PROJECTS, [local]);
      const distant = storedRecord('r1', { version_enregistrement: 4, statut: 'Clôturé', op_uuid: 'op-d' });
      clock.set('2026-12-01T08:00:00.000Z');
      await resolveConflictInStore(
        store,
        { table: PROJECTS, id: 'r1', local, distant, source: 'paquet' },
        choice,
        'chef',
      );
      const [written] = await readAll(store, PROJECTS);
      expect(written).toMatchObject({
        version_enregistrement: 5,
        statut,
        modifie_le: '2026-12-01T08:00:00.000Z',
      });
      expect([local.op_uuid, distant.op_uuid]).not.toContain(written?.op_uuid);
      const journal = await readJournal(store);
      expect(journal.map((e) => [e.action, e.cible, e.details, e.utilisateur])).toEqual([
        [action, `${PROJECTS}:r1`, 'version=5', 'chef'],
      ]);
    },
  );

  it('then goes to the other side as a newer version', async () => {
    const { store } = await openTestStore();
    const local = await upsert(store, PROJECTS, { id: 'r1', statut: 'En exécution' }, 'chef');
    const distant = { ...local, statut: 'Clôturé', op_uuid: 'x' };
    const chosen = await resolveConflictInStore(
      store,
      { table: PROJECTS, id: 'r1', local, distant, source: 'paquet' },
      'distant',
      'chef',
    );
    const other = await openTestStore();
    await putRaw(other.store, PROJECTS, [distant]);
    expect(await importSyncPackage(other.store, { tables: { [PROJECTS]: [chosen] } }, 'b')).toMatchObject({
      remplaces: 1,
    });
  });
});
