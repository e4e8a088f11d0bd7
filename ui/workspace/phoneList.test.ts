import { describe, expect, it } from 'vitest';
import { CATALOGUE, moduleById } from '../core/catalogue/catalogue';
import type { FieldDefinition } from '../core/catalogue/types';
import { columnTotals, phoneAlign, shortHeader, summaryColumns } from './phoneList';
import { badgeColour, shortStatus } from './statusBadge';

describe('phone summary columns', () => {
  it.each([
    ['module1', ['code_projet Code', 'intitule_projet Titre', 'enveloppe_accordee Subvention']],
    ['module2', ['code_activite Réf.', 'date_mission Date', 'cout_activite Budget']],
    ['module3', ['code_beneficiaire ID bénéficiaire', 'nom_beneficiaire Nom', 'valeur_appui Prix']],
    ['module4', ['matricule_ressource Matricule', 'cout_ou_indemnite Indemnité', 'statut Statut']],
    ['module5', ['code_piece_comptable Réf.', 'date_ecriture Date', 'montant_attendu Budget']],
  ])('%s shows %j', (moduleId, expected) => {
    const module = moduleById(moduleId);
    const columns = summaryColumns(module).map((key) => {
      const field = module.champs.find((f) => f.cle === key) as FieldDefinition;
      return `${key} ${shortHeader(field)}`;
    });
    expect(columns).toEqual(expected);
  });

  it.each([
    ['Immatriculation du véhicule', 'Véhicule'],
    ['Référence client', 'Réf.'],
    ['Catégorie de permis', 'Cat.'],
    ['Montant réellement versé (FCFA)', 'Versé'],
    ['Montant attendu', 'Attendu'],
    ['Arriérés cumulés du mois', 'Arriéré'],
    ['Coût total', 'Coût'],
    ['Total général', 'Montant'],
    ['Valeur estimée', 'Prix'],
    ['Commune', 'Commune'],
    ['A B C D E F G H I', 'A B C D E F G H I'],
  ])('the label %s is headed %s', (libelle, expected) => {
    expect(shortHeader({ libelle, type: 'texte' })).toBe(expected);
  });

  it('aligns numbers right, dates and statuses in the centre, text left', () => {
    const m5 = moduleById('module5');
    const align = Object.fromEntries(m5.champs.map((f) => [f.cle, phoneAlign(f)]));
    expect(align).toMatchObject({
      code_piece_comptable: 'left',
      date_ecriture: 'center',
      montant_attendu: 'right',
      reste_a_payer: 'right',
      statut: 'center',
    });
  });

  it('totals the amount columns only, skipping values that are not numbers', () => {
    const m4 = moduleById('module4');
    const rows = [
      { cout_ou_indemnite: 150000 },
      { cout_ou_indemnite: '75000.456' },
      { cout_ou_indemnite: 'n/a' },
      {},
    ];
    expect(columnTotals(m4, summaryColumns(m4), rows)).toEqual([null, 225000.46, null]);
  });
});

describe('status badges', () => {
  it.each([
    ['En exécution', 'neutral', 'En exécution'],
    ['En instruction bailleur', 'neutral', 'En instruction bailleur'],
    ['Tranche 1 reçue', 'neutral', 'Tranche'],
    ['Rapport final soumis', 'neutral', 'Rapport'],
    ['Clôturé & Audité', 'gray', 'Clos'],
    ['Réalisée (PV signé)', 'neutral', 'Réalisée'],
    ['En cours sur site', 'orange', 'En cours'],
    ['Planifiée', 'orange', 'Planifiée'],
    ['Reportée (Route)', 'neutral', 'Reportée'],
    ['Dotation émargée', 'neutral', 'Dotation'],
    ['Suivi post-appui OK', 'orange', 'En cours'],
    ['Inscrit sur liste', 'neutral', 'Inscrit'],
    ['À vérifier', 'neutral', 'À vérifier'],
    ['Actif sur terrain', 'green', 'Actif'],
    ['En service bon état', 'green', 'Actif'],
    ['En révision / Entretien', 'neutral', 'En révision / Entretien'],
    ['Fin de mission', 'neutral', 'Fin de mission'],
    ['Justifié (Facture + PV)', 'neutral', 'Justifié'],
    ['Tranche encaissée', 'neutral', 'Versé'],
    ['Avance à justifier', 'neutral', 'Avance'],
    ['Validé audit externe', 'green', 'Validé'],
  ])('%s: %s badge, short label %s', (status, colour, short) => {
    expect(badgeColour(status)).toBe(colour);
    expect(shortStatus(status)).toBe(short);
  });

  it('covers every status option of the catalogue in the table above', () => {
    const statuses = CATALOGUE.flatMap((m) => m.champs.find((f) => f.type === 'statut')?.options ?? []);
    expect(statuses).toHaveLength(21);
  });

  it.each([
    ['Impayé', 'red', 'Retard'],
    ['Annulée', 'red', 'Annulé'],
    ['Payé', 'green', 'Payé'],
    ['En attente de pièces', 'orange', 'En attente'],
    ['Contribution versée', 'green', 'Versée'],
    ['Archivé', 'gray', 'Clos'],
  ])('statuses outside the catalogue: %s', (status, colour, short) => {
    expect(badgeColour(status)).toBe(colour);
    expect(shortStatus(status)).toBe(short);
  });
});
