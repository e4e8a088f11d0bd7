import { describe, expect, it } from 'vitest';
import { CATALOGUE, moduleById } from '../core/catalogue/catalogue';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { importBackup } from '../core/store/backup';
import { countModuleRecords } from '../core/store/counts';
import { clearExamples, loadExamples } from '../core/store/examples';
import { bulkDelete, putRaw, readAll, upsert, upsertMany, type StoredRecord } from '../core/store/records';
import { applyTombstones } from '../core/store/tombstones';
import { buildCsv, csvReader } from '../documents/csv';
import { summaryReport } from '../documents/shellDocuments';
import { defaultStructure } from '../core/structure';
import { ODD_VALUES, oddRecord } from '../test/oddValues';
import { storedRecord } from '../test/records';
import { openTestStore } from '../test/store';
import {
  byModifiedDesc,
  figureTexts,
  filterRecords,
  keyFigures,
  sortRecords,
  type ListCriteria,
} from './listView';
import { Register } from './register';
import { storeRegister } from './storeRegister';

/** A small deterministic generator, so that a failing sequence can be replayed. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SORTS: Pick<ListCriteria, 'triColonne' | 'triSens'>[] = [
  { triColonne: null, triSens: 'asc' },
  { triColonne: 'intitule_projet', triSens: 'asc' },
  { triColonne: 'enveloppe_accordee', triSens: 'desc' },
];

function values(module: ModuleDefinition, pick: () => number): RecordValues {
  const example = module.exemples[Math.floor(pick() * module.exemples.length)] ?? {};
  const n = Math.floor(pick() * 5);
  return {
    ...example,
    intitule_projet: ['Puits', 'école', 'Éclairage', 'latrines', 'Zinc'][n],
    enveloppe_accordee: n * 1000,
    statut: n % 2 ? 'En exécution' : 'Tranche 1 reçue',
  };
}

async function fresh(
  store: Parameters<typeof readAll>[0],
  module: ModuleDefinition,
  training: boolean,
  sort: Pick<ListCriteria, 'triColonne' | 'triSens'>,
): Promise<StoredRecord[]> {
  const all = await readAll(store, module.table);
  return sortRecords(
    module,
    byModifiedDesc(all.filter((r) => (r.est_formation === true) === training)),
    sort,
  );
}

describe('registers kept from write announcements', () => {
  it.each([1, 2, 3, 4])('equal a fresh load after a random sequence of writes (seed %i)', async (seed) => {
    const pick = random(seed);
    const { store, clock } = await openTestStore({ newId: () => `id-${Math.floor(pick() * 1e9)}` });
    const projects = moduleById('module1');
    const normal = storeRegister(store, projects, false);
    const training = storeRegister(store, projects, true);
    const others = CATALOGUE.filter((m) => m !== projects).map((m) => storeRegister(store, m, false));
    await Promise.all([normal.ensure(), training.ensure(), ...others.map((r) => r.ensure())]);
    // Orders in use are updated in place by each change; keep two of them alive.
    normal.ordered(SORTS[1] as ListCriteria);
    normal.ordered(SORTS[2] as ListCriteria);
    const ids = () => [...(normal.ordered(SORTS[0] as ListCriteria) ?? [])].map((r) => String(r.id));

    const searches = ['', 'e', 'ec', 'eco', 'z', '', 'zinc'];
    for (let step = 0; step < 60; step++) {
      // The list shown while typing is kept between keystrokes and writes.
      normal.shownFor({
        ...(SORTS[1] as ListCriteria),
        recherche: searches[step % searches.length] ?? '',
        filtreStatut: 'TOUS',
      });
      // Some writes share their instant, so that ties in the modification time are exercised.
      if (pick() < 0.7) clock.advance(Math.floor(pick() * 3) * 1000);
      const known = ids();
      const some = known.filter(() => pick() < 0.2);
      const action = Math.floor(pick() * 9);
      if (action === 0) await upsert(store, projects.table, values(projects, pick), 'awa');
      else if (action === 1 && known.length > 0)
        await upsert(store, projects.table, { ...values(projects, pick), id: known[0] }, 'awa');
      else if (action === 2) await upsert(store, projects.table, values(projects, pick), 'awa', true);
      else if (action === 3 && some.length > 0) await bulkDelete(store, projects.table, some, 'awa');
      else if (action === 4) {
        // Now and then an import large enough to be merged as a whole rather than record by record.
        const lines = Array.from({ length: pick() < 0.2 ? 70 : 2 }, () => values(projects, pick));
        await upsertMany(store, projects.table, lines, 'awa');
      } else if (action === 5) await loadExamples(store, 'awa');
      else if (action === 6) await clearExamples(store, 'awa');
      else if (action === 7 && known.length > 0) {
        const [first] = await readAll(store, projects.table);
        // A raw write (a synchronisation) may turn a record into a training one or back.
        if (first) await putRaw(store, projects.table, [{ ...first, est_formation: !first.est_formation }]);
        if (some[0])
          await applyTombstones(
            store,
            [{ table: projects.table, id: some[0], deleted_at: '', deleted_by: 'x' }],
            'awa',
          );
      } else if (action === 8 && pick() < 0.3) {
        const kept = (await readAll(store, projects.table)).slice(0, 3);
        await importBackup(store, { [projects.table]: kept }, 'awa');
        // A replaced store is read again by the register.
        await normal.ensure();
        await training.ensure();
      }
    }

    for (const sort of SORTS) {
      const listed = normal.ordered(sort as ListCriteria);
      expect(listed.map((r) => r.id)).toEqual((await fresh(store, projects, false, sort)).map((r) => r.id));
      const shown = filterRecords(listed, { recherche: 'ecole', filtreStatut: 'TOUS' });
      expect(keyFigures(projects, shown, 'FCFA')).toEqual(
        keyFigures(
          projects,
          filterRecords(await fresh(store, projects, false, sort), {
            recherche: 'ecole',
            filtreStatut: 'TOUS',
          }),
          'FCFA',
        ),
      );
    }
    // The whole register's figures, kept from each write, are those of the stored records.
    const whole = normal.wholeFigures();
    expect(whole && figureTexts(projects, whole, 'FCFA')).toEqual(
      keyFigures(projects, await fresh(store, projects, false, SORTS[0] as ListCriteria), 'FCFA'),
    );
    for (const recherche of searches) {
      const criteria = { ...(SORTS[1] as ListCriteria), recherche, filtreStatut: 'TOUS' };
      expect(normal.shownFor(criteria).map((r) => r.id)).toEqual(
        filterRecords(await fresh(store, projects, false, criteria), criteria).map((r) => r.id),
      );
    }
    expect(training.ordered(SORTS[0] as ListCriteria).map((r) => r.id)).toEqual(
      (await fresh(store, projects, true, SORTS[0] as ListCriteria)).map((r) => r.id),
    );
    for (const register of others) {
      const module = register.module;
      expect(register.ordered(SORTS[0] as ListCriteria).map((r) => r.id)).toEqual(
        (await fresh(store, module, false, SORTS[0] as ListCriteria)).map((r) => r.id),
      );
    }
    const expected: Record<string, number> = {};
    for (const m of CATALOGUE)
      expected[m.id] = (await readAll(store, m.table)).filter((r) => r.est_formation !== true).length;
    expect(await countModuleRecords(store)).toEqual(expected);
  });

  it('keeps whole-number figures from each write and computes any other from the list', async () => {
    const { store } = await openTestStore();
    const projects = moduleById('module1');
    const register = storeRegister(store, projects, false);
    await register.ensure();
    const base = { statut: 'En exécution', est_exemple: false };
    const a = await upsert(store, projects.table, { ...base, enveloppe_accordee: 1000 }, 'awa');
    await upsert(store, projects.table, { ...base, enveloppe_accordee: '2 500' }, 'awa');
    await upsert(store, projects.table, { ...a, statut: 'Annulée', op_uuid: 'op-2' }, 'awa');
    // Cancelled, unreadable and example amounts are left out as the list's own figures leave them.
    expect(register.wholeFigures()).toEqual([0, 1, 2]);
    await upsert(store, projects.table, { ...base, enveloppe_accordee: 1250.5 }, 'awa');
    expect(register.wholeFigures()).toBeNull();
    await register.reload();
    expect(register.wholeFigures()).toBeNull();
    expect(
      keyFigures(projects, register.ordered({ triColonne: null, triSens: 'asc' }), 'FCFA')[0]?.valeur,
    ).toBe('1 251 FCFA');
  });

  it('applies the writes announced while it is being read', async () => {
    const { store } = await openTestStore();
    const projects = moduleById('module1');
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const register = new Register(projects, async () => {
      const before = await readAll(store, projects.table);
      await gate;
      return before;
    });
    const loading = register.ensure();
    const written = await upsert(store, projects.table, values(projects, random(9)), 'awa');
    register.apply([{ table: projects.table, put: [written], deleted: [] }]);
    release();
    await loading;
    expect(register.ordered({ triColonne: null, triSens: 'asc' }).map((r) => r.id)).toEqual([written.id]);
  });
});

describe('records an earlier build stored with nested values', () => {
  const projects = moduleById('module1');
  const whole = { recherche: '', filtreStatut: 'TOUS' };

  it.each(ODD_VALUES)('list, sort, search, count and export %s as its text', async (_, value, text) => {
    const { store } = await openTestStore();
    await putRaw(store, projects.table, [oddRecord('odd', value), storedRecord('plain')]);
    const register = storeRegister(store, projects, false);
    // Opened in an order whose first screen is read ahead, as at start-up.
    await register.ensure({ ...whole, triColonne: 'date_demarrage', triSens: 'desc' });
    // A record written later through a raw write (a synchronisation) enters the same way.
    await putRaw(store, projects.table, [oddRecord('later', value)]);

    for (const triColonne of [null, 'intitule_projet', 'enveloppe_accordee', 'date_demarrage', 'statut'])
      for (const triSens of ['asc', 'desc'] as const)
        expect(
          register
            .ordered({ triColonne, triSens })
            .map((r) => r.id)
            .sort(),
        ).toEqual(['later', 'odd', 'plain']);
    for (const id of ['odd', 'later']) {
      expect(register.get(id)).toMatchObject({
        intitule_projet: text,
        statut: text,
        code_projet: 'PRO-2026-0417',
      });
    }
    const found = register.shownFor({
      ...whole,
      recherche: text.slice(0, 8),
      triColonne: null,
      triSens: 'asc',
    });
    expect(found.map((r) => r.id).sort()).toEqual(['later', 'odd']);
    expect(
      register.shownFor({ ...whole, filtreStatut: text, triColonne: null, triSens: 'asc' }),
    ).toHaveLength(2);

    const listed = register.ordered({ triColonne: 'intitule_projet', triSens: 'asc' });
    expect(keyFigures(projects, listed, 'FCFA')[0]?.valeur).toBe('5 000 000 FCFA');
    const reader = csvReader(projects, buildCsv(projects, listed));
    const exported = reader?.lignes.map((line) => reader.record(line).intitule_projet);
    expect(exported?.sort()).toEqual([text, text, 'Forages et comités de gestion de points d’eau'].sort());

    const report = summaryReport(
      [{ module: projects, records: await readAll(store, projects.table) }],
      defaultStructure(),
      false,
    );
    expect(report.ligneTotaux).toEqual(['TOTAL GÉNÉRAL', '', '3', '']);
  });
});
