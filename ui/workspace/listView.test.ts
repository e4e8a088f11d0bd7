import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { computeFields } from '../core/catalogue/automatic';
import type { RecordValues } from '../core/catalogue/types';
import { exampleId } from '../core/store/examples';
import {
  ALL_STATUSES,
  allSelected,
  byModifiedDesc,
  countLine,
  displayedRecords,
  inRecordOrder,
  keyFigures,
  nextSort,
  recordOrder,
  toggleAll,
  type ListCriteria,
} from './listView';

const none: ListCriteria = { recherche: '', filtreStatut: ALL_STATUSES, triColonne: null, triSens: 'asc' };

function examples(moduleId: string): RecordValues[] {
  const module = moduleById(moduleId);
  return module.exemples.map((values, i) => ({
    id: exampleId(moduleId, i + 1),
    ...computeFields(module, values),
    est_exemple: true,
    modifie_le: `2026-11-20T09:00:0${i}.000Z`,
  }));
}

const ids = (records: readonly RecordValues[]) => records.map((r) => r.id);

describe('search and filter', () => {
  const m1 = moduleById('module1');
  const records = [
    ...examples('module1'),
    { id: 'r1', zone_intervention: 'Sénégal, Thiès', statut: 'Planifiée' },
  ];

  it.each([
    ['senegal', ['r1']],
    ['  SÉNÉGAL ', ['r1']],
    ['ex-module1-1', ['ex-module1-1']],
    ['18500000', ['ex-module1-1']],
    ['15/10/2026', ['ex-module1-2']],
    ['education', ['ex-module1-3']],
    ['', ['ex-module1-1', 'ex-module1-2', 'ex-module1-3', 'r1']],
    ['introuvable', []],
  ])('"%s" finds %j', (recherche, expected) => {
    expect(ids(displayedRecords(m1, records, { ...none, recherche }))).toEqual(expected);
  });

  it('filters by the exact status and combines with the search', () => {
    expect(ids(displayedRecords(m1, records, { ...none, filtreStatut: 'En exécution' }))).toEqual([
      'ex-module1-1',
      'ex-module1-2',
    ]);
    expect(
      ids(displayedRecords(m1, records, { ...none, filtreStatut: 'En exécution', recherche: 'mayama' })),
    ).toEqual(['ex-module1-1']);
  });
});

describe('sort', () => {
  it('orders dates by year, month and day', () => {
    const m5 = moduleById('module5');
    const sorted = displayedRecords(m5, examples('module5'), {
      ...none,
      triColonne: 'date_ecriture',
      triSens: 'asc',
    });
    expect(sorted.map((r) => r.date_ecriture)).toEqual(['05/09/2026', '22/11/2026', '01/12/2026']);
  });

  it.each([
    ['asc', ['c', 'b', 'a', 'd']],
    ['desc', ['d', 'a', 'b', 'c']],
  ])('compares numbers as numbers (%s), a missing value as 0', (triSens, expected) => {
    const m1 = moduleById('module1');
    const rows = [
      { id: 'a', beneficiaires_cibles: 650 },
      { id: 'b', beneficiaires_cibles: 90 },
      { id: 'c', beneficiaires_cibles: '' },
      { id: 'd', beneficiaires_cibles: '1200' },
    ];
    const criteria = { ...none, triColonne: 'beneficiaires_cibles', triSens: triSens as 'asc' | 'desc' };
    expect(ids(displayedRecords(m1, rows, criteria))).toEqual(expected);
  });

  it('sorts text with French collation and keeps equal keys in loading order', () => {
    const m1 = moduleById('module1');
    const rows = [
      { id: '1', nom_bailleur: 'Fondation' },
      { id: '2', nom_bailleur: 'Église' },
      { id: '3', nom_bailleur: 'Alliance' },
      { id: '4', nom_bailleur: 'Eau Vive' },
      { id: '5', nom_bailleur: 'Fondation' },
    ];
    expect(ids(displayedRecords(m1, rows, { ...none, triColonne: 'nom_bailleur', triSens: 'asc' }))).toEqual([
      '3',
      '4',
      '2',
      '1',
      '5',
    ]);
    expect(ids(displayedRecords(m1, rows, { ...none, triColonne: 'nom_bailleur', triSens: 'desc' }))).toEqual(
      ['1', '5', '2', '4', '3'],
    );
  });

  it.each<[string | null, 'asc' | 'desc']>([
    [null, 'asc'],
    ['date_demarrage', 'desc'],
    ['date_demarrage', 'asc'],
    ['nom_bailleur', 'asc'],
    ['enveloppe_accordee', 'desc'],
  ])('sorts a register over precomputed keys as the list order does (%s %s)', (triColonne, triSens) => {
    const m1 = moduleById('module1');
    // Equal keys, shared instants and odd values, so that every tie-break is used.
    const rows = Array.from({ length: 200 }, (_, i) => ({
      id: `r-${(i * 7919) % 200}`,
      modifie_le: `2026-01-0${i % 4}T00:00:00.000Z`,
      date_demarrage: [`0${i % 9}/0${(i % 7) + 1}/202${i % 3}`, '', 'bientôt', undefined][i % 4],
      nom_bailleur: ['Église', 'eau', 'Eau', 'Alliance', null][i % 5],
      enveloppe_accordee: [i % 13, '', '1 000', '2500'][i % 4],
    }));
    const criteria = { triColonne, triSens };
    const sorted = (list: typeof rows) => ids([...list].sort(recordOrder(m1, criteria)));
    expect(ids(inRecordOrder(m1, rows, criteria))).toEqual(sorted(rows));
    // Nearly in order already, as a register read from its digest comes: records moved towards
    // the start or the end, records added after, the same record twice; and one far from it.
    const inOrder = inRecordOrder(m1, rows, criteria);
    const moves: [number, number][] = [
      [150, 3],
      [10, 190],
      [0, 199],
      [100, 101],
      [199, 0],
      [42, 42],
    ];
    const nearly = [...inOrder];
    for (const [from, to] of moves) nearly.splice(to, 0, ...nearly.splice(from, 1));
    const row = (i: number) => rows[i] as (typeof rows)[number];
    nearly.push({ ...row(5) }, row(7), { ...row(9), id: 'r-neuf' });
    nearly.splice(60, 0, nearly[61] as (typeof rows)[number]);
    expect(ids(inRecordOrder(m1, nearly, criteria))).toEqual(sorted(nearly));
    expect(ids(inRecordOrder(m1, [...inOrder].reverse(), criteria))).toEqual(sorted(inOrder));
  });

  it('toggles the direction on the same column and starts ascending on another', () => {
    expect(nextSort({ triColonne: 'a', triSens: 'asc' }, 'a')).toEqual({ triColonne: 'a', triSens: 'desc' });
    expect(nextSort({ triColonne: 'a', triSens: 'desc' }, 'a')).toEqual({ triColonne: 'a', triSens: 'asc' });
    expect(nextSort({ triColonne: 'a', triSens: 'desc' }, 'b')).toEqual({ triColonne: 'b', triSens: 'asc' });
  });

  it('loads the most recently modified first', () => {
    const rows = [
      { id: 'old', modifie_le: '2026-01-01T00:00:00.000Z' },
      { id: 'new', modifie_le: '2026-06-01T00:00:00.000Z' },
    ];
    expect(ids(byModifiedDesc(rows))).toEqual(['new', 'old']);
  });
});

describe('key figures and count line', () => {
  const m1 = moduleById('module1');

  it('counts the examples while nothing else is shown, then only the real records', () => {
    const ex = examples('module1');
    expect(keyFigures(m1, ex, 'FCFA').map((k) => k.valeur)).toEqual(['41 600 000 FCFA', '2', '3']);
    expect(countLine(ex, true)).toBe('3 éléments (exemples)');
    const real = { id: 'r', enveloppe_accordee: 1000, statut: 'Tranche 1 reçue', est_exemple: false };
    expect(keyFigures(m1, [...ex, real], 'CDF').map((k) => k.valeur)).toEqual(['1 000 CDF', '0', '1']);
    expect(countLine([...ex, real], true)).toBe('4 éléments');
  });

  it.each([
    [0, true, '0 élément'],
    [1, true, '1 élément'],
    [2, false, '2 éléments · Lecture seule'],
  ])('%i real records, write %s: "%s"', (n, mayWrite, expected) => {
    const rows = Array.from({ length: n }, (_, i) => ({ id: String(i) }));
    expect(countLine(rows, mayWrite)).toBe(expected);
  });

  it('follows the status filter', () => {
    const m2 = moduleById('module2');
    const shown = displayedRecords(m2, examples('module2'), { ...none, filtreStatut: 'Planifiée' });
    expect(keyFigures(m2, shown, 'FCFA').at(-1)?.valeur).toBe(String(shown.length));
  });
});

describe('heading check box', () => {
  const shown = [{ id: 'a' }, { id: 'b' }];

  it('selects exactly the displayed records, then empties the selection', () => {
    const hiddenSelected = new Set(['z']);
    const all = toggleAll(hiddenSelected, shown);
    expect([...all]).toEqual(['a', 'b']);
    expect(allSelected(all, shown)).toBe(true);
    expect(toggleAll(all, shown).size).toBe(0);
  });

  it('stays unticked when a hidden selected record makes the counts equal', () => {
    expect(allSelected(new Set(['a', 'z']), shown)).toBe(false);
    expect(allSelected(new Set(), [])).toBe(false);
  });
});
