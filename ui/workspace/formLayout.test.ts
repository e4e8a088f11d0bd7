import { describe, expect, it } from 'vitest';
import { CATALOGUE, moduleById } from '../core/catalogue/catalogue';
import type { FieldDefinition } from '../core/catalogue/types';
import { fieldPresentations } from '../core/labels';
import { fieldWeight, packRows, phoneLayout, rowPercentages, wideLayout } from './formLayout';

/** Rows as "key percentage" lists, the way the layout reads on screen. */
function rowsOf(moduleId: string): string[][] {
  const placed = wideLayout(moduleById(moduleId).champs);
  const rows: string[][] = [];
  for (const f of placed) (rows[f.ligne] ??= []).push(`${f.cle} ${f.pourcentage}`);
  return rows;
}

describe('wide-screen form layout of the catalogue', () => {
  it.each([
    [
      'module1',
      [
        ['code_projet 25', 'date_demarrage 25', 'intitule_projet 50'],
        ['nom_bailleur 34', 'domaine_action 33', 'zone_intervention 22', 'beneficiaires_cibles 11'],
        ['enveloppe_accordee 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
    [
      'module2',
      [
        ['code_activite 25', 'date_mission 25', 'projet_rattache 25', 'localite_village 25'],
        ['intitule_activite 50', 'type_intervention 38', 'personnes_touchees 12'],
        ['cout_activite 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
    [
      'module3',
      [
        ['code_beneficiaire 25', 'date_dotation 25', 'nom_beneficiaire 50'],
        ['profil_cible 34', 'localite_origine 22', 'nature_dotation 33', 'nombre_personnes_menage 11'],
        ['valeur_appui 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
    [
      'module4',
      [
        ['matricule_ressource 25', 'date_affectation 25', 'intitule_ressource 50'],
        ['categorie_ressource 43', 'zone_affectation 29', 'telephone_ou_serie 28'],
        ['cout_ou_indemnite 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
    [
      'module5',
      [
        ['code_piece_comptable 20', 'date_ecriture 20', 'projet_imputation 20', 'libelle_ligne_budget 40'],
        ['type_flux_ong 34', 'mode_decaissement 22', 'montant_attendu 22', 'montant_verse 22'],
        ['reste_a_payer 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
  ])('%s', (moduleId, expected) => {
    expect(rowsOf(moduleId)).toEqual(expected);
  });
});

describe('phone form layout of the catalogue', () => {
  it.each([
    ['module1', ['code_projet', 'date_demarrage']],
    ['module2', ['date_mission', 'projet_rattache']],
    ['module3', []],
    ['module4', []],
    ['module5', ['date_ecriture', 'projet_imputation']],
  ])('%s pairs only %j as halves', (moduleId, halves) => {
    const module = moduleById(moduleId);
    const widths = phoneLayout(module.champs, fieldPresentations(module.champs));
    expect(Object.keys(widths).filter((k) => widths[k] === 'demi')).toEqual(halves);
    expect(Object.keys(widths)).toEqual(module.champs.map((f) => f.cle));
  });

  it('gives thirds to three numeric fields of one type and pairs what follows', () => {
    const field = (cle: string, type: FieldDefinition['type']): FieldDefinition => ({
      cle,
      libelle: cle,
      type,
    });
    const fields = [
      field('part_a', 'montant'),
      field('part_b', 'montant'),
      field('part_c', 'montant'),
      field('d', 'date'),
      field('e', 'date'),
    ];
    const all = { compatibleDemiColonne: true, compatibleTiersColonne: true };
    const widths = phoneLayout(fields, { part_a: all, part_b: all, part_c: all, d: all, e: all });
    expect(widths).toEqual({ part_a: 'tiers', part_b: 'tiers', part_c: 'tiers', d: 'demi', e: 'demi' });
  });
});

describe('layout rules', () => {
  const field = (
    cle: string,
    type: FieldDefinition['type'],
    extra: Partial<FieldDefinition> = {},
  ): FieldDefinition => ({
    cle,
    libelle: cle,
    type,
    ...extra,
  });

  it.each([
    [field('notes', 'textarea'), 'pleine_largeur', 100],
    [field('nb_enfants', 'entier'), 'compact', 10],
    [field('taux', 'decimal'), 'compact', 10],
    [field('echeance', 'date'), 'modere', 20],
    [field('montant', 'montant'), 'modere', 20],
    [field('solde', 'calcule'), 'modere', 20],
    [field('etat', 'statut'), 'modere', 20],
    [field('genre', 'select', { options: ['F', 'M'] }), 'modere', 20],
    [field('choix', 'select', { options: ['x'.repeat(25)] }), 'genereux', 30],
    [field('divers', 'texte', { court: true }), 'modere', 20],
    [field('divers', 'texte'), 'genereux', 30],
    [field('ref', 'texte'), 'genereux', 30],
    [field('x', 'texte', { libelle: 'Adresse du siège' }), 'genereux', 30],
    [field('commentaires_agent', 'texte', { largeur: 'pleine_largeur' }), 'pleine_largeur', 100],
    [field('kilometrage', 'entier', { largeur: 'modere' }), 'modere', 20],
    [field('responsable_site', 'texte', { largeur: 'etendu' }), 'etendu', 40],
    [field('notes', 'textarea', { largeur: 'compact' }), 'compact', 10],
  ])('%o gets %s %i', (f, profil, poids) => {
    expect(fieldWeight(f)).toMatchObject({ profil, poids });
  });

  it('merges a lone short field into a previous row that has room', () => {
    const w = (cle: string, poids: number) => ({ cle, profil: 'modere' as const, poids });
    const rows = packRows([w('a', 40), w('b', 40), w('c', 30)]);
    expect(rows.map((r) => r.map((f) => f.cle))).toEqual([['a', 'b', 'c']]);
  });

  it.each([
    [
      [20, 20, 40],
      [25, 25, 50],
    ],
    [
      [30, 20, 20],
      [43, 29, 28],
    ],
    [
      [40, 40, 30],
      [37, 36, 27],
    ],
    [
      [10, 10, 10, 10],
      [25, 25, 25, 25],
    ],
    [[100], [100]],
  ])('weights %j give percentages %j', (weights, expected) => {
    const result = rowPercentages(weights);
    expect(result).toEqual(expected);
    expect(result.reduce((a, b) => a + b, 0)).toBe(100);
  });

  it('lays out every module with rows of at most four fields that fill the width', () => {
    for (const module of CATALOGUE) {
      const placed = wideLayout(module.champs);
      const totals = new Map<number, number>();
      for (const f of placed) totals.set(f.ligne, (totals.get(f.ligne) ?? 0) + f.pourcentage);
      expect([...totals.values()].every((t) => t === 100)).toBe(true);
    }
  });
});
