import { afterEach, describe, expect, it } from 'vitest';
import { CATALOGUE } from '../catalogue/catalogue';
import { failWritesAfter } from '../../test/faults';
import { ODD_VALUES, oddRecord } from '../../test/oddValues';
import { ACTIVITIES, FINANCES, PROJECTS, storedRecord } from '../../test/records';
import { openTestStore, type TestStore } from '../../test/store';
import { importBackup } from './backup';
import { getEntry, putEntry } from './entries';
import { loadExamples } from './examples';
import { readJournal, verifyJournal } from './journal';
import { readAll } from './records';

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

const STRUCTURE = { nomOrganisme: 'ONG Espoir du Pool', paysCode: 'CG', villeSignature: 'Kinkala' };

/** A store holding the examples and an identity, with a snapshot of everything an import may touch. */
async function filledStore(): Promise<TestStore & { snapshot: () => Promise<unknown> }> {
  const opened = await openTestStore();
  await loadExamples(opened.store, 'awa');
  await putEntry(opened.store, 'parametres', 'structure', { nomOrganisme: 'Ancienne ONG' });
  const snapshot = async () => ({
    tables: await Promise.all(CATALOGUE.map((m) => readAll(opened.store, m.table))),
    structure: await getEntry(opened.store, 'parametres', 'structure'),
    journal: await readJournal(opened.store),
  });
  return { ...opened, snapshot };
}

describe('importBackup', () => {
  it('replaces only the stores present in the content, and the identity', async () => {
    const { store } = await filledStore();
    const records = [
      storedRecord('r1'),
      storedRecord('r2', { est_formation: true, version_enregistrement: 7 }),
    ];
    const outcome = await importBackup(
      store,
      { projets_conventions_ong: records, structure: STRUCTURE },
      'awa',
    );
    expect(outcome).toEqual({ tablesRestaurees: 1, lignesRestaurees: 2, structure: STRUCTURE });
    expect((await readAll(store, PROJECTS)).sort((a, b) => a.id.localeCompare(b.id))).toEqual(records);
    expect(await readAll(store, ACTIVITIES)).toHaveLength(3);
    expect(await getEntry(store, 'parametres', 'structure')).toEqual({ cle: 'structure', valeur: STRUCTURE });
    expect((await readJournal(store))[0]).toMatchObject({
      utilisateur: 'awa',
      action: 'RESTAURATION_SAUVEGARDE',
      cible: 'base_locale',
      details: 'tables=1;lignes=2',
    });
    expect(await verifyJournal(store)).toMatchObject({ intact: true });
  });

  it('empties a store restored from an empty list and ignores members that are not lists', async () => {
    const { store } = await filledStore();
    const content = {
      reddition_budgetaire_ong: [],
      activites_missions_terrain_ong: { r: 1 },
      structure: null,
    };
    expect(await importBackup(store, content, 'awa')).toEqual({ tablesRestaurees: 1, lignesRestaurees: 0 });
    expect(await readAll(store, FINANCES)).toEqual([]);
    expect(await readAll(store, ACTIVITIES)).toHaveLength(3);
    expect(await getEntry(store, 'parametres', 'structure')).toMatchObject({
      valeur: { nomOrganisme: 'Ancienne ONG' },
    });
  });

  it('takes no list as an identity', async () => {
    const { store } = await filledStore();
    expect((await importBackup(store, { structure: ['x'] }, 'awa')).structure).toBeUndefined();
  });

  it('restores nothing when a write fails half-way', async () => {
    const { store, snapshot } = await filledStore();
    const before = await snapshot();
    const content = {
      projets_conventions_ong: [storedRecord('r1'), storedRecord('r2')],
      activites_missions_terrain_ong: [storedRecord('a1'), storedRecord('a2')],
      reddition_budgetaire_ong: [storedRecord('f1')],
      structure: STRUCTURE,
    };
    restore = failWritesAfter(3); // both projects and the first activity, then the disk is full
    await expect(importBackup(store, content, 'awa')).rejects.toThrow(/stockage/);
    restore();
    expect(await snapshot()).toEqual(before);
  });

  it('restores a value stored nested as its text, and keeps field names and texts as they were written', async () => {
    const { store } = await filledStore();
    const long = 'x'.repeat(10_001);
    const records = [
      ...ODD_VALUES.map(([, value], i) => oddRecord(`odd-${i}`, value)),
      storedRecord('ancien', { champ_retire: 'gardé', observations: long }),
    ];
    await importBackup(store, { projets_conventions_ong: records }, 'awa');
    const byId = new Map((await readAll(store, PROJECTS)).map((r) => [r.id, r]));
    ODD_VALUES.forEach(([label, , text], i) =>
      expect(byId.get(`odd-${i}`), label).toMatchObject({ intitule_projet: text, enveloppe_accordee: text }),
    );
    expect(byId.get('ancien')).toMatchObject({ champ_retire: 'gardé', observations: long });
  });

  it.each([
    ['a record without identifier', { projets_conventions_ong: [storedRecord('r1'), { code_projet: 'X' }] }],
    ['a record that is not an object', { reddition_budgetaire_ong: ['texte'] }],
    ['a content that is not an object', 'texte'],
  ])('refuses %s before touching anything', async (_, content) => {
    const { store, snapshot } = await filledStore();
    const before = await snapshot();
    await expect(importBackup(store, content, 'awa')).rejects.toMatchObject({ code: 'sauvegarde_invalide' });
    expect(await snapshot()).toEqual(before);
  });
});
