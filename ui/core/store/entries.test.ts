import { afterEach, describe, expect, it } from 'vitest';
import { failWritesAfter } from '../../test/faults';
import { openTestStore } from '../../test/store';
import { getEntry, putEntryJournaled } from './entries';
import { readJournal, verifyJournal } from './journal';

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

const NOTE = { utilisateur: 'awa', action: 'MAJ_PARAMETRES', cible: 'structure', details: 'ONG Espoir' };

describe('a settings entry written with its journal entry', () => {
  it('stores both, the journal entry chained', async () => {
    const { store } = await openTestStore();
    await putEntryJournaled(store, 'parametres', 'structure', { nomOrganisme: 'ONG Espoir' }, NOTE);
    expect((await getEntry(store, 'parametres', 'structure'))?.valeur).toEqual({
      nomOrganisme: 'ONG Espoir',
    });
    expect(await readJournal(store)).toEqual([expect.objectContaining(NOTE)]);
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 1 });
  });

  it('stores neither when the journal entry cannot be written', async () => {
    const { store } = await openTestStore();
    restore = failWritesAfter(1);
    await expect(
      putEntryJournaled(store, 'parametres', 'structure', { nomOrganisme: 'ONG Espoir' }, NOTE),
    ).rejects.toThrow();
    restore();
    expect(await getEntry(store, 'parametres', 'structure')).toBeUndefined();
    expect(await readJournal(store)).toEqual([]);
  });
});
