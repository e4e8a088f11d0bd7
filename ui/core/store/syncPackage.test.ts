import { afterEach, describe, expect, it } from 'vitest';
import { CATALOGUE } from '../catalogue/catalogue';
import { failWritesAfter } from '../../test/faults';
import { ACTIVITIES, PROJECTS, storedRecord, tombstone } from '../../test/records';
import { openTestStore } from '../../test/store';
import { resolveConflictInStore } from './conflictResolution';
import { readJournal } from './journal';
import { bulkDelete, putRaw, readAll, upsert } from './records';
import { compareRecords } from './syncCompare';
import { importSyncPackage, readSyncExport } from './syncPackage';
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
    await putRaw(store, ACTIVITIES, [storedRecord('a1')]);
    const out = await importSyncPackage(
      store,
      {
        tables: { [PROJECTS]: [storedRecord('kept')], [ACTIVITIES]: [storedRecord('a1')] },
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

  it('skips a module whose member is not a list, and refuses a package that is not an object or holds a malformed record', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('r1')]);
    const out = await importSyncPackage(store, { tables: { [PROJECTS]: 'texte' } }, 'chef');
    expect(out).toEqual({ ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] });
    await expect(importSyncPackage(store, [1, 2], 'chef')).rejects.toThrow();
    // One record whose value no screen could show: the package is refused whole.
    const nested = {
      tables: { [ACTIVITIES]: [storedRecord('a1'), storedRecord('a2', { statut: { toString: 1 } })] },
    };
    await expect(importSyncPackage(store, nested, 'chef')).rejects.toThrow();
    expect(await readAll(store, ACTIVITIES)).toEqual([]);
  });

  it('leaves every store as it was when a write fails midway', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('p1'), storedRecord('p2', { version_enregistrement: 1 })]);
    await putRaw(store, ACTIVITIES, [storedRecord('a1')]);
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
        [ACTIVITIES]: [storedRecord('a2'), storedRecord('a3')],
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
