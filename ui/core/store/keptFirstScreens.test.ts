import { describe, expect, it } from 'vitest';
import { moduleById } from '../catalogue/catalogue';
import { openTestStore } from '../../test/store';
import { importBackup } from './backup';
import { resolveConflictInStore } from './conflictResolution';
import { COUNTS_KEY, countModuleRecords } from './counts';
import { inTransaction, result, type LocalStore } from './database';
import { clearExamples, loadExamples } from './examples';
import { keepFirstScreen, readFirstScreen } from './keptFirstScreens';
import { bulkDelete, putRaw, readAll, upsert, upsertMany } from './records';
import { applyTombstones } from './tombstones';
import { importSyncPackage } from './syncPackage';

const projects = moduleById('module1');
const activities = moduleById('module2');
const SLOT = 'projets|reel|date_demarrage|desc';

async function withRecords() {
  const { store } = await openTestStore();
  await upsertMany(
    store,
    projects.table,
    ['a', 'b', 'c'].map((id) => ({ id, intitule_projet: `Projet ${id}` })),
    'awa',
  );
  // The counts are built at the first count, as the dashboard does at start-up.
  await countModuleRecords(store);
  return store;
}

async function keep(store: LocalStore, ids: string[] = ['c', 'a']) {
  await keepFirstScreen(store, projects.table, SLOT, () => ids);
}

const read = (store: LocalStore) => readFirstScreen(store, projects.table, SLOT);

describe('kept first screens', () => {
  it('answer the kept records in their order while the store is not written', async () => {
    const store = await withRecords();
    await keep(store);
    expect((await read(store))?.map((r) => r.id)).toEqual(['c', 'a']);
    // Writes to another store leave it current.
    await upsert(store, activities.table, { intitule_activite: 'Visite' }, 'awa');
    expect((await read(store))?.map((r) => r.id)).toEqual(['c', 'a']);
    expect(await readFirstScreen(store, projects.table, 'projets|formation|date_demarrage|desc')).toBeNull();
  });

  it.each<[string, (store: LocalStore) => Promise<unknown>]>([
    ['a modification', (s) => upsert(s, projects.table, { id: 'b', intitule_projet: 'Autre' }, 'awa')],
    ['a training record', (s) => upsert(s, projects.table, { intitule_projet: 'Essai' }, 'awa', true)],
    ['a deletion', (s) => bulkDelete(s, projects.table, ['b'], 'awa')],
    ['a raw write', async (s) => putRaw(s, projects.table, [(await readAll(s, projects.table))[1]])],
    ['examples loaded', (s) => loadExamples(s, 'awa')],
    [
      'examples cleared',
      async (s) => {
        await loadExamples(s, 'awa');
        await keep(s);
        await clearExamples(s, 'awa');
      },
    ],
    [
      'a tombstone',
      (s) => applyTombstones(s, [{ table: projects.table, id: 'b', deleted_at: '', deleted_by: 'x' }], 'awa'),
    ],
    ['a restored backup', (s) => importBackup(s, { [projects.table]: [] }, 'awa')],
    [
      'a sync package',
      async (s) =>
        importSyncPackage(
          s,
          {
            tables: {
              [projects.table]: [
                {
                  ...(await readAll(s, projects.table))[0],
                  version_enregistrement: 9,
                  modifie_le: '2030-01-01T00:00:00.000Z',
                },
              ],
            },
            tombstones: [],
          },
          'awa',
        ),
    ],
    [
      'a conflict decided',
      async (s) => {
        const [local] = await readAll(s, projects.table);
        return resolveConflictInStore(
          s,
          {
            table: projects.table,
            id: 'a',
            local: local ?? {},
            source: 'paquet',
            distant: { ...local, intitule_projet: 'Distant' },
          },
          'distant',
          'awa',
        );
      },
    ],
  ])('are ignored once the store is written (%s)', async (_label, write) => {
    const store = await withRecords();
    await keep(store);
    await write(store);
    expect(await read(store)).toBeNull();
  });

  it('are neither kept nor used without the counts, nor across counts built again', async () => {
    const store = await withRecords();
    const dropCounts = () =>
      inTransaction(store, ['meta'], 'readwrite', (tx) => result(tx.objectStore('meta').delete(COUNTS_KEY)));
    await keep(store);
    await dropCounts();
    expect(await read(store)).toBeNull();
    await keep(store);
    expect(await read(store)).toBeNull();
    // Built again, the counts start a new stamp: a screen kept before stays ignored.
    await countModuleRecords(store);
    expect(await read(store)).toBeNull();
    await keep(store);
    expect((await read(store))?.map((r) => r.id)).toEqual(['c', 'a']);
  });
});
