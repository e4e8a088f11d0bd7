import { describe, expect, it } from 'vitest';
import { CATALOGUE } from './catalogue/catalogue';
import type { FieldDefinition } from './catalogue/types';
import {
  fieldPresentation,
  fieldPresentations,
  labelWidth,
  labelWithCurrency,
  shortLabel,
  trimConnectors,
} from './labels';
import { isAmountField } from './values';

const SHORTENED: Record<string, string> = {
  'module1.enveloppe_accordee': 'Subvention accordée (FCFA)',
  'module1.observations': 'Objectifs clés',
  'module2.type_intervention': 'Intervention',
  'module2.cout_activite': 'Budget mission engagé (FCFA)',
  'module2.observations': 'Résultats obtenus',
  'module3.nom_beneficiaire': 'Nom du ménage',
  'module3.valeur_appui': 'Valeur dotation (FCFA)',
  'module4.cout_ou_indemnite': 'Indemnité / Valeur bien (FCFA)',
  'module4.observations': 'Cahier des charges',
  'module5.mode_decaissement': 'Mode règlement',
  'module5.montant_attendu': 'Budget / Engagement (FCFA)',
  'module5.montant_verse': 'Montant reçu / décaissé (FCFA)',
  'module5.reste_a_payer': 'Reliquat sur ligne (FCFA)',
  'module5.observations': 'Réf. factures',
};

const HALF_ROW = new Set([
  'module1.code_projet',
  'module1.date_demarrage',
  'module1.statut',
  'module2.date_mission',
  'module2.projet_rattache',
  'module2.localite_village',
  'module2.statut',
  'module3.date_dotation',
  'module3.localite_origine',
  'module3.statut',
  'module4.date_affectation',
  'module4.statut',
  'module5.date_ecriture',
  'module5.projet_imputation',
  'module5.mode_decaissement',
  'module5.statut',
]);

function expectedHint(field: FieldDefinition, label: string): string {
  if (isAmountField(field)) return 'Chiffres uniquement (espaces auto)';
  if (field.type === 'select' || field.type === 'statut') return 'Choisir une option';
  if (field.cle === 'observations') return 'Notes facultatives';
  return `Renseigner : ${label.toLowerCase()}`;
}

const catalogueRows = CATALOGUE.flatMap((module) =>
  module.champs.map((field) => {
    const key = `${module.id}.${field.cle}`;
    const label = SHORTENED[key] ?? field.libelle;
    return { key, field, label, half: HALF_ROW.has(key), hint: expectedHint(field, label) };
  }),
);

describe('presentation of every catalogue field in FCFA', () => {
  it.each(catalogueRows)(
    '$key reads "$label", half row $half, hint "$hint"',
    ({ field, label, half, hint }) => {
      const p = fieldPresentations(CATALOGUE.find((m) => m.champs.includes(field))?.champs ?? [], 'FCFA')[
        field.cle
      ];
      expect(p).toMatchObject({
        label,
        labelComplet: field.libelle,
        hint,
        tooltip: `${field.libelle} — ${hint}`,
        compatibleDemiColonne: half,
        compatibleTiersColonne: false,
      });
    },
  );
});

describe('fieldPresentation', () => {
  const amount: FieldDefinition = {
    cle: 'enveloppe_accordee',
    libelle: 'Subvention accordée',
    type: 'montant',
  };

  it('suffixes amounts with the given currency', () => {
    expect(fieldPresentation(amount, 'CDF').label).toBe('Subvention accordée (CDF)');
    expect(fieldPresentation(amount, '  ').label).toBe('Subvention accordée (FCFA)');
  });

  it('drops a currency group written inside the label and suffixes it once', () => {
    const field: FieldDefinition = { cle: 'montant_verse', libelle: 'Montant (FCFA) versé', type: 'montant' };
    expect(fieldPresentation(field).label).toBe('Montant versé (FCFA)');
  });

  it('measures the label with the required marker', () => {
    const statut: FieldDefinition = { cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true };
    expect(fieldPresentation(statut).largeurEmEstimee).toBe(3.82);
    expect(fieldPresentation({ ...statut, obligatoire: false }).largeurEmEstimee).toBe(2.97);
  });

  it.each<[string, FieldDefinition, string]>([
    ['an amount', amount, 'Ex. 25 000'],
    ['a count', { cle: 'participants', libelle: 'Participants', type: 'entier' }, 'Ex. 1'],
    ['a decimal', { cle: 'surface', libelle: 'Surface', type: 'decimal' }, 'Ex. 10,5'],
    [
      'a phone number',
      { cle: 'contact', libelle: 'WhatsApp', type: 'texte', telephone: true },
      'Ex. +242 06 123 45 67',
    ],
    ['a note', { cle: 'notes', libelle: 'Notes', type: 'textarea' }, 'Précisions ou notes (facultatif)'],
    [
      'a text',
      { cle: 'nom_bailleur', libelle: 'Bailleur / Partenaire financier', type: 'texte' },
      'Saisir bailleur / partenaire financier',
    ],
  ])('gives %s the placeholder %j', (_, field, placeholder) => {
    expect(fieldPresentation(field).placeholder).toBe(placeholder);
  });

  it.each<[FieldDefinition, string]>([
    [{ cle: 'delai', libelle: 'Délai (en jours ouvrés)', type: 'entier' }, 'En jours ouvrés'],
    [{ cle: 'frais', libelle: 'Frais (FCFA)', type: 'montant' }, 'Chiffres uniquement (espaces auto)'],
    [{ cle: 'code', libelle: 'Code (auto)', type: 'texte' }, 'Renseigner : code'],
    [
      { cle: 'solde_calc', libelle: 'Solde calculé', type: 'calcule', monnaie: true },
      'Chiffres uniquement (espaces auto)',
    ],
    [{ cle: 'indice', libelle: 'Indice', type: 'calcule' }, 'Calcul automatique en temps réel'],
  ])('hints %j with %j', (field, hint) => {
    expect(fieldPresentation(field).hint).toBe(hint);
  });

  it('lets short numbers share a third of a row', () => {
    const p = fieldPresentation({ cle: 'age_moyen', libelle: 'Âge', type: 'entier', obligatoire: true });
    expect(p).toMatchObject({ compatibleDemiColonne: true, compatibleTiersColonne: true });
  });

  it.each<[string, FieldDefinition, boolean]>([
    [
      'a select with short options',
      { cle: 'genre', libelle: 'Genre', type: 'select', options: ['F', 'M'] },
      true,
    ],
    [
      'a select of short options, whatever its key',
      { cle: 'pays', libelle: 'Pays', type: 'select', options: ['Gabon'] },
      true,
    ],
    [
      'a select with a long option',
      { cle: 'choix', libelle: 'Choix', type: 'select', options: ['x'.repeat(25)] },
      false,
    ],
    [
      'a generated code',
      { cle: 'lot', libelle: 'Lot', type: 'texte', auto: { genre: 'code', prefixe: 'LOT' } },
      true,
    ],
    ['a text keyed as a code, not flagged', { cle: 'code_lot', libelle: 'Lot', type: 'texte' }, false],
    [
      'a short text kept on a whole phone row',
      { cle: 'nom', libelle: 'Nom', type: 'texte', court: true, ligneEntiereMobile: true },
      false,
    ],
    ['a text flagged short', { cle: 'village', libelle: 'Village', type: 'texte', court: true }, true],
    ['a text not flagged', { cle: 'village', libelle: 'Village', type: 'texte' }, false],
    ['a note', { cle: 'notes', libelle: 'Notes', type: 'textarea', court: true }, false],
  ])('decides half-row sharing for %s', (_, field, expected) => {
    expect(fieldPresentation(field).compatibleDemiColonne).toBe(expected);
  });
});

describe('fieldPresentations', () => {
  it('gives clashing short labels back their full label', () => {
    const fields: FieldDefinition[] = [
      { cle: 'village_depart', libelle: 'Village / Quartier', type: 'texte', court: true },
      { cle: 'village_arrivee', libelle: 'Village / Quartier', type: 'texte', court: true },
      { cle: 'nb_a', libelle: 'Nombre de kits (remis aux familles)', type: 'entier' },
      { cle: 'nb_b', libelle: 'Nombre de kits', type: 'entier' },
    ];
    const p = fieldPresentations(fields);
    expect(p.village_depart?.label).toBe('Village / Quartier');
    expect(p.village_arrivee?.label).toBe('Village / Quartier');
    expect(p.nb_a?.label).toBe('Nombre de kits (remis aux familles)');
    expect(p.nb_b?.label).toBe('Nombre de kits');
    expect(p.nb_b?.largeurEmEstimee).toBe(labelWidth('Nombre de kits'));
  });
});

describe('shortLabel', () => {
  it('takes a declared short label over the one drawn from the label', () => {
    expect(shortLabel({ libelle: "Format d'action", libelleCourt: 'Intervention' })).toBe('Intervention');
  });

  it.each([
    ['mode', 'Mode de reglement utilisé', 'Mode règlement'],
    ['tel', 'Numéro de téléphone', 'Téléphone'],
    ['infos', 'Informations complémentaires', 'Observations'],
    ['reste', 'Montant restant à payer (FCFA)', 'Reste à payer'],
    ['num', 'Numero de la facture', 'N° facture'],
    ['num2', "Numéro d'ordre", 'N° ordre'],
    ['fin', "Date d'expiration de la carte", 'Fin carte'],
    ['mise', 'Date de mise en service', 'Date service'],
    ['prev', 'Date prévue de livraison', 'Date livraison'],
    ['tot', 'Montant total des achats', 'Total des achats'],
    ['qte', 'Quantité totale livrée', 'Qté livrée'],
    ['nb', 'Nombre total de sacs', 'Nb sacs'],
    ['ref', 'Référence du bon', 'Réf. bon'],
    ['act', 'Poste actuellement occupé', 'Poste occupé'],
    ['vil', 'Village concerné', 'Village concerné'],
    ['vil2', 'Villages concernés', 'Villages'],
    ['obs', 'Écart constatée en caisse', 'Écart en caisse'],
    ['par', 'Montant (si payé en espèces)', 'Montant'],
    ['long', 'Durée (nombre de mois complets)', 'Durée'],
    ['moy', 'Moyenne indicative / jour ouvré', 'Moyenne indicative / jour ouvré'],
    ['et', 'Coordonnées complètes du responsable et de son adjoint', 'Coordonnées complètes du responsable'],
    ['etcourt', 'Bons et reçus', 'Bons et reçus'],
    [
      'virgule',
      'Lieu, date et heure de la rencontre villageoise',
      'Lieu, date et heure de la rencontre villageoise',
    ],
    ['vide', '(FCFA)', ''],
  ])('shortens %s "%s" to "%s"', (_, libelle, expected) => {
    expect(shortLabel({ libelle })).toBe(expected);
  });
});

describe('trimConnectors and labelWithCurrency', () => {
  it.each([
    ["Projet & Zone d'attache de", "Projet & Zone d'attache"],
    ['Reste à', 'Reste à'],
    ['Date de', 'Date'],
    ['Partenaires / & ', 'Partenaires'],
    ['Avis du…', 'Avis'],
    ['Plateau', 'Plateau'],
    ['Objet  de   la', 'Objet de'],
    ["Nom d'", 'Nom'],
    ['Liste ...', 'Liste'],
  ])('trims %j to %j', (text, expected) => {
    expect(trimConnectors(text)).toBe(expected);
  });

  it.each<[string, boolean, string, string]>([
    ['Versement (XOF)', true, 'FCFA', 'Versement (FCFA)'],
    ['Versement ( cdf net)', true, 'CDF', 'Versement (CDF)'],
    ['Prix (F CFA) unitaire de', true, 'EUR', 'Prix unitaire (EUR)'],
    ['Statut (USD)', false, 'FCFA', 'Statut'],
    ['Note (sur 20)', false, 'FCFA', 'Note (sur 20)'],
  ])('writes %j (amount %s, %s) as %j', (label, amount, code, expected) => {
    expect(labelWithCurrency(label, amount, code)).toBe(expected);
  });

  it.each([
    ['Statut *', 3.82],
    ['MW@#%', 4.5],
    ['ÉÀmw', 2.84],
    ['il1!.,', 1.86],
    ['frtj-/', 2.46],
    ['', 0],
  ])('estimates the width of %j as %f em', (text, width) => {
    expect(labelWidth(text)).toBe(width);
  });
});
