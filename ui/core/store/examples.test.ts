import { describe, expect, it } from 'vitest';
import { CATALOGUE } from '../catalogue/catalogue';
import { FINANCES, PROJECTS } from '../../test/records';
import { openTestStore } from '../../test/store';
import { clearExamples, loadExamples } from './examples';
import { readJournal } from './journal';
import { readAll, upsert } from './records';
import { readTombstones } from './tombstones';

describe('loadExamples', () => {
  it('creates the fifteen examples once, journalling each loading', async () => {
    const { store } = await openTestStore();
    expect(await loadExamples(store, 'awa')).toBe(15);
    expect(await loadExamples(store, 'awa')).toBe(0);
    expect((await readJournal(store)).map((e) => [e.action, e.cible, e.details])).toEqual([
      ['GENERATION_EXEMPLES', 'tous_modules', 'nb=0'],
      ['GENERATION_EXEMPLES', 'tous_modules', 'nb=15'],
    ]);
    expect(await readTombstones(store)).toEqual([]);
  });

  it('gives examples fixed identifiers and a complete envelope', async () => {
    const { store } = await openTestStore();
    await loadExamples(store, 'awa');
    const projects = await readAll(store, PROJECTS);
    expect(projects.map((r) => r.id).sort()).toEqual(['ex-module1-1', 'ex-module1-2', 'ex-module1-3']);
    expect(projects.find((r) => r.id === 'ex-module1-2')).toMatchObject({
      code_projet: 'PRJ-AGR-2026-02',
      op_uuid: 'op-ex-module1-2',
      version_enregistrement: 1,
      cree_le: '2026-11-20T09:15:42.518Z',
      modifie_le: '2026-11-20T09:15:42.518Z',
      est_exemple: true,
      est_formation: false,
    });
  });

  it('computes the balances of the disbursement examples', async () => {
    const { store } = await openTestStore();
    await loadExamples(store, 'awa');
    const finances = (await readAll(store, FINANCES)).sort((a, b) => a.id.localeCompare(b.id));
    expect(finances.map((r) => r.reste_a_payer)).toEqual([7400000, 0, 130000]);
  });

  it('skips an example whose identifier is in use, whatever it became', async () => {
    const { store } = await openTestStore();
    await upsert(store, PROJECTS, { id: 'ex-module1-1', code_projet: 'MODIFIÉ' }, 'awa');
    expect(await loadExamples(store, 'awa')).toBe(14);
    expect((await readAll(store, PROJECTS)).find((r) => r.id === 'ex-module1-1')?.code_projet).toBe(
      'MODIFIÉ',
    );
  });
});

describe('key figures of the examples', () => {
  it.each([
    ['module1', [41600000, 2, 3]],
    ['module2', [885000, 2, 3]],
    ['module3', [352500, 1, 3]],
    ['module4', [1405000, 2, 3]],
    ['module5', [14900000, 7530000, 1, 3]],
  ])('%s gives %j', async (id, expected) => {
    const { store } = await openTestStore();
    await loadExamples(store, 'awa');
    const module = CATALOGUE.find((m) => m.id === id)!;
    const records = await readAll(store, module.table);
    expect(module.indicateurs.map((k) => k.formule(records))).toEqual(expected);
  });
});

describe('clearExamples', () => {
  it('deletes the examples still flagged, without tombstones, and journals the count', async () => {
    const { store } = await openTestStore();
    await loadExamples(store, 'awa');
    await upsert(
      store,
      PROJECTS,
      { id: 'ex-module1-3', est_exemple: false, statut: 'Rapport final soumis' },
      'awa',
    );
    await upsert(store, PROJECTS, { id: 'vrai', code_projet: 'PRO-2026-0001' }, 'awa');
    expect(await clearExamples(store, 'awa')).toBe(14);
    expect((await readAll(store, PROJECTS)).map((r) => r.id).sort()).toEqual(['ex-module1-3', 'vrai']);
    expect(await readTombstones(store)).toEqual([]);
    expect((await readJournal(store, 1))[0]).toMatchObject({
      action: 'EFFACEMENT_EXEMPLES',
      details: 'nb=14',
    });
  });

  it('journals a clearing that found nothing', async () => {
    const { store } = await openTestStore();
    expect(await clearExamples(store, 'awa')).toBe(0);
    expect((await readJournal(store))[0]).toMatchObject({
      action: 'EFFACEMENT_EXEMPLES',
      cible: 'tous_modules',
      details: 'nb=0',
    });
  });
});
