import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { failWritesAfter } from '../../test/faults';
import { openTestStore } from '../../test/store';
import { getEntry } from './entries';
import { initialiseMainDevice } from './initialisation';
import { readJournal, verifyJournal } from './journal';
import { readAll } from './records';

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

const init = {
  owner: { id: 'c1', identifiant: 'awa', role: 'proprietaire' },
  structureKey: 'structure',
  structure: { nomOrganisme: 'ONG Lumière du Pool' },
  cible: 'appareil_maitre',
  details: 'ONG Lumière du Pool',
};

describe('initialiseMainDevice', () => {
  it('writes the owner, the identity and one chained INITIALISATION entry', async () => {
    const { store } = await openTestStore();
    await initialiseMainDevice(store, init);
    expect(await readAll(store, 'comptes')).toEqual([init.owner]);
    expect((await getEntry(store, 'parametres', 'structure'))?.valeur).toEqual(init.structure);
    const journal = await readJournal(store);
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['awa', 'INITIALISATION', 'appareil_maitre', 'ONG Lumière du Pool'],
    ]);
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 1 });
  });

  it('leaves a fresh device when a write fails half-way, so a retry makes one owner only', async () => {
    const { store } = await openTestStore();
    restore = failWritesAfter(1); // the account is written, then the disk is full
    await expect(initialiseMainDevice(store, init)).rejects.toThrow(/stockage/);
    restore();
    expect(await readAll(store, 'comptes')).toEqual([]);
    expect(await readJournal(store)).toEqual([]);

    await initialiseMainDevice(store, { ...init, owner: { ...init.owner, id: 'c2' } });
    expect((await readAll(store, 'comptes')).map((c) => c.id)).toEqual(['c2']);
  });
});
