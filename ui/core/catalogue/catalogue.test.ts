import { describe, expect, it } from 'vitest';
import { APPLICATION } from './application';
import { autoValue, computeFields, initialValues } from './automatic';
import { CATALOGUE, isModuleTable, moduleById, moduleByTable, statusField } from './catalogue';
import { FIELD_TYPES } from './fieldTypes';
import { numberOrZero as toNumber } from '../values';

const [m1, , , m4, m5] = CATALOGUE;

describe('catalogue', () => {
  it('holds the five modules in their fixed order', () => {
    expect(CATALOGUE.map((m) => [m.id, m.table, m.nomCourt])).toEqual([
      ['module1', 'projets_conventions_ong', 'Projets'],
      ['module2', 'activites_missions_terrain_ong', 'Activités'],
      ['module3', 'beneficiaires_dotations_ong', 'Bénéficiaires'],
      ['module4', 'equipe_relais_logistique_ong', 'Équipe & Parc'],
      ['module5', 'reddition_budgetaire_ong', 'Finances Bailleurs'],
    ]);
    expect(APPLICATION).toMatchObject({
      identifiantPaquet: 'com.talvek.ombrel',
      version: '2.1.0',
      codeCourt: 'ONG',
    });
  });

  it.each(CATALOGUE.map((m) => [m.id, m] as const))('%s is consistent', (_, module) => {
    const keys = module.champs.map((f) => f.cle);
    expect(new Set(keys).size).toBe(keys.length);
    expect(module.colonnes.every((c) => keys.includes(c))).toBe(true);
    expect(keys).toContain(module.triDefaut.colonne);
    expect(module.champs.filter((f) => f.type === 'statut')).toHaveLength(1);
    for (const f of module.champs) {
      expect(FIELD_TYPES[f.type]).toBeDefined();
      if (FIELD_TYPES[f.type].choix) expect(f.options?.length).toBeGreaterThan(0);
    }
    expect(module.documents).toHaveLength(1);
    expect(module.documents[0]).toMatchObject({ format: 'A4', signable: true });
    expect(module.exemples).toHaveLength(3);
    // Every business field of every example is filled with a value its field accepts.
    for (const example of module.exemples) {
      for (const f of module.champs) {
        if (f.type === 'calcule') continue;
        expect(example[f.cle], `${module.id}.${f.cle}`).not.toBe('');
        expect(example[f.cle], `${module.id}.${f.cle}`).toBeDefined();
        if (f.options) expect(f.options).toContain(example[f.cle]);
        if (f.type === 'montant' || f.type === 'entier') expect(typeof example[f.cle]).toBe('number');
        if (f.type === 'date') expect(example[f.cle]).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
      }
    }
  });

  it('links the examples of activities, finances and team to the example projects', () => {
    const codes = m1?.exemples.map((e) => e.code_projet);
    expect(CATALOGUE[1]?.exemples.map((e) => e.projet_rattache)).toEqual(codes);
    expect(m5?.exemples.map((e) => e.projet_imputation)).toEqual(codes);
    expect(String(m4?.exemples[0]?.zone_affectation)).toMatch(/^PRJ-SAN-2026-01/);
    expect(String(m4?.exemples[2]?.zone_affectation)).toMatch(/^PRJ-EDU-2026-03/);
  });

  it.each([
    ['module3', 'module3'],
    ['module9', 'module1'],
    ['', 'module1'],
    [null, 'module1'],
  ])('looks up module %j as %s', (id, expected) => {
    expect(moduleById(id).id).toBe(expected);
  });

  it.each([
    ['reddition_budgetaire_ong', 'module5'],
    ['comptes', 'module1'],
  ])('looks up table %s as %s', (table, expected) => {
    expect(moduleByTable(table).id).toBe(expected);
  });

  it('tells module tables from the other stores', () => {
    expect(isModuleTable('beneficiaires_dotations_ong')).toBe(true);
    expect(isModuleTable('comptes')).toBe(false);
    expect(isModuleTable(undefined)).toBe(false);
    expect(statusField(m1!)?.cle).toBe('statut');
  });
});

describe('automatic values', () => {
  // 2026-11-20 10:15 local time; the epoch milliseconds end in …0417 by construction.
  const base = new Date(2026, 10, 20, 10, 15, 0, 0);
  const at = new Date(base.getTime() - (base.getTime() % 10000) + 417);

  it('writes codes as PREFIX-YEAR-last four digits of the epoch milliseconds', () => {
    expect(autoValue({ genre: 'code', prefixe: 'PRO' }, at)).toBe(`PRO-${at.getFullYear()}-0417`);
    expect(autoValue({ genre: 'date' }, at)).toBe('20/11/2026');
  });

  it('gives the same code to two records created ten seconds apart', () => {
    const later = new Date(at.getTime() + 10000);
    expect(autoValue({ genre: 'code', prefixe: 'ACT' }, later)).toBe(
      autoValue({ genre: 'code', prefixe: 'ACT' }, at),
    );
  });

  it.each([
    ['module1', 'code_projet', 'PRO-2026-0417'],
    ['module2', 'code_activite', 'ACT-2026-0417'],
    ['module3', 'code_beneficiaire', 'BEN-2026-0417'],
    ['module4', 'matricule_ressource', ''],
    ['module5', 'code_piece_comptable', 'CAI-2026-0417'],
  ])('opens a new %s record with %s %j and its defaults', (id, cle, code) => {
    const module = moduleById(id);
    const values = initialValues(module, at);
    expect(values[cle]).toBe(code);
    expect(values.statut).toBe(statusField(module)?.options?.[0]);
    for (const f of module.champs) {
      if (f.type === 'date') expect(values[f.cle]).toBe('20/11/2026');
      if (f.type === 'select') expect(values[f.cle]).toBe(f.options?.[0]);
      if (f.type === 'montant' || f.type === 'entier' || f.type === 'textarea')
        expect(values[f.cle]).toBe('');
    }
  });

  it('computes the balance of a new disbursement as 0', () => {
    expect(initialValues(m5!, at).reste_a_payer).toBe(0);
  });
});

describe('formulas', () => {
  it.each([
    [1000000, 400000, 600000],
    [100000, 150000, 0],
    ['', '', 0],
    [undefined, 5000, 0],
    ['480000', '350000', 130000],
    ['1 000', 0, 0],
    ['abc', -10, 10],
  ])('balance of expected %j and paid %j is %j', (montant_attendu, montant_verse, expected) => {
    expect(computeFields(m5!, { montant_attendu, montant_verse }).reste_a_payer).toBe(expected);
  });

  it.each([
    [undefined, 0],
    ['', 0],
    ['12', 12],
    ['1 500', 0],
    [NaN, 0],
    [42.5, 42.5],
  ])('reads %j as %j', (value, expected) => {
    expect(toNumber(value)).toBe(expected);
  });

  const [total, running, count] = m1!.indicateurs;
  const records = [
    { statut: 'En exécution', enveloppe_accordee: 1000 },
    { statut: 'Annulée', enveloppe_accordee: 5000 },
    { statut: 'Tranche 1 reçue', enveloppe_accordee: 'non chiffré' },
    { statut: 'En exécution', enveloppe_accordee: '250' },
  ];

  it('leaves cancelled records out of amount totals but counts them', () => {
    expect(total?.formule(records)).toBe(1250);
    expect(running?.formule(records)).toBe(2);
    expect(count?.formule(records)).toBe(4);
    expect(total?.estMontant).toBe(true);
  });

  it('gives 0 for every key figure of an empty list', () => {
    expect(m1!.indicateurs.map((k) => k.formule([]))).toEqual([0, 0, 0]);
  });
});
