import { describe, expect, it } from 'vitest';
import { PROJECTS, projectValues } from '../../test/records';
import { openTestStore } from '../../test/store';
import type { LocalStore } from './database';
import { putEntry } from './entries';
import { initialiseMainDevice } from './initialisation';
import { appendJournal } from './journal';
import { bulkDelete, putRaw, upsert } from './records';

/** The mode and durability of every transaction the store opens while `run` goes. */
async function transactionsOf(run: (store: LocalStore) => Promise<unknown>): Promise<string[]> {
  const { store } = await openTestStore();
  await upsert(store, PROJECTS, projectValues({ id: 'p0' }), 'awa');
  const opened: IDBTransaction[] = [];
  const original = store.db.transaction.bind(store.db);
  const watched: LocalStore = {
    ...store,
    db: new Proxy(store.db, {
      get(target, key) {
        if (key !== 'transaction') return Reflect.get(target, key, target) as unknown;
        return (...args: Parameters<IDBDatabase['transaction']>) => {
          const tx = original(...args);
          opened.push(tx);
          return tx;
        };
      },
    }),
  };
  await run(watched);
  return opened.filter((tx) => tx.mode === 'readwrite').map((tx) => tx.durability);
}

describe('writes that users were told are saved', () => {
  // Power cuts are common where the application runs: a write reported as done must be on disk.
  it.each([
    ['a record', (store: LocalStore) => upsert(store, PROJECTS, projectValues({ id: 'p1' }), 'awa')],
    ['a deletion', (store: LocalStore) => bulkDelete(store, PROJECTS, ['p0'], 'awa')],
    ['a journal entry', (store: LocalStore) => appendJournal(store, 'awa', 'CONNEXION', 'session', '')],
    ['a setting or the identity', (store: LocalStore) => putEntry(store, 'parametres', 'structure', {})],
    ['records as given', (store: LocalStore) => putRaw(store, PROJECTS, [projectValues({ id: 'p2' })])],
    [
      'the owner account',
      (store: LocalStore) =>
        initialiseMainDevice(store, {
          owner: { id: 'c1', identifiant: 'awa' },
          structureKey: 'structure',
          structure: {},
          cible: 'compte:awa',
          details: '',
        }),
    ],
  ])('asks the engine for strict durability when writing %s', async (_label, run) => {
    const durabilities = await transactionsOf(run);
    expect(durabilities.length).toBeGreaterThan(0);
    expect(durabilities.every((d) => d === 'strict')).toBe(true);
  });
});
