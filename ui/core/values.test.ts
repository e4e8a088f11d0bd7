import { describe, expect, it } from 'vitest';
import type { FieldType } from './catalogue/types';
import { displayValue, formatMoney, formatNumberInput, isAmountField, parseNumberInput } from './values';

const NNBSP = '\u202f';

describe('formatMoney', () => {
  it.each([
    [18500000, 'FCFA', '18 500 000 FCFA'],
    [0, 'FCFA', '0 FCFA'],
    [2.5, 'FCFA', '3 FCFA'],
    [-2.5, 'FCFA', '-2 FCFA'],
    [-1234.4, 'FCFA', '-1 234 FCFA'],
    [-0.4, 'FCFA', '0 FCFA'],
    [999, 'FCFA', '999 FCFA'],
    [1000, 'FCFA', '1 000 FCFA'],
    ['4200', 'CDF', '4 200 CDF'],
    ['', 'FCFA', '0 FCFA'],
    ['1 500', 'FCFA', '0 FCFA'],
    ['abc', 'FCFA', '0 FCFA'],
    [undefined, 'FCFA', '0 FCFA'],
    [Infinity, 'FCFA', '0 FCFA'],
  ])('writes %j in %s as %j', (value, currency, expected) => {
    expect(formatMoney(value, currency)).toBe(expected);
  });

  it('defaults to FCFA', () => {
    expect(formatMoney(1500)).toBe('1 500 FCFA');
  });
});

describe('isAmountField', () => {
  it.each<[string, FieldType, boolean]>([
    ['enveloppe_accordee', 'montant', true],
    ['nb_jours', 'montant', true],
    ['reste_a_payer', 'calcule', true],
    ['beneficiaires_cibles', 'entier', false],
    ['montant_mensuel', 'entier', true],
    ['taux_montant', 'decimal', false],
    ['nombre_personnes_menage', 'entier', false],
    ['cout_total', 'texte', false],
    ['valeur_appui', 'select', false],
    ['Prix_Unitaire', 'decimal', true],
    ['score_final', 'calcule', false],
  ])('%s of type %s is an amount: %s', (cle, type, expected) => {
    expect(isAmountField(cle, type)).toBe(expected);
  });
});

describe('displayValue', () => {
  it.each<[string, FieldType, unknown, string]>([
    ['enveloppe_accordee', 'montant', '', '0 FCFA'],
    ['enveloppe_accordee', 'montant', undefined, '0 FCFA'],
    ['enveloppe_accordee', 'montant', 18500000, '18 500 000 FCFA'],
    ['enveloppe_accordee', 'montant', '1 250 000', '1 250 000 FCFA'],
    ['enveloppe_accordee', 'montant', 'beaucoup', '0 FCFA'],
    ['reste_a_payer', 'calcule', 130000, '130 000 FCFA'],
    ['beneficiaires_cibles', 'entier', '', '—'],
    ['beneficiaires_cibles', 'entier', null, '—'],
    ['beneficiaires_cibles', 'entier', 1250, `1${NNBSP}250`],
    ['beneficiaires_cibles', 'entier', 2.5, '3'],
    ['beneficiaires_cibles', 'entier', -2.5, '-3'],
    ['beneficiaires_cibles', 'entier', '1 250', `1${NNBSP}250`],
    ['beneficiaires_cibles', 'entier', 'environ 40', 'environ 40'],
    ['surface', 'decimal', '3,14159', '3,14'],
    ['surface', 'decimal', 1234.5, `1${NNBSP}234,5`],
    ['statut', 'statut', 'En exécution', 'En exécution'],
    ['intitule_projet', 'texte', '  Forage de Ngabé  ', 'Forage de Ngabé'],
    ['intitule_projet', 'texte', '   ', '—'],
    ['date_demarrage', 'date', '01/09/2026', '01/09/2026'],
  ])('shows %s (%s) holding %j as %j', (cle, type, value, expected) => {
    expect(displayValue({ cle, type }, value)).toBe(expected);
  });

  it('uses the given currency for amounts', () => {
    expect(displayValue({ cle: 'enveloppe_accordee', type: 'montant' }, 5000, 'CDF')).toBe('5 000 CDF');
  });
});

describe('formatNumberInput', () => {
  it.each<[unknown, FieldType, boolean, string]>([
    ['', 'montant', false, ''],
    [undefined, 'entier', false, ''],
    [12.9, 'montant', false, '12'],
    [12.9, 'montant', true, '12.9'],
    [1500000, 'montant', false, '1 500 000'],
    [-1500.7, 'entier', false, '-1 500'],
    ['abc', 'entier', false, 'abc'],
    [1234.56789, 'decimal', false, `1${NNBSP}234,5679`],
    ['3,5', 'decimal', false, '3,5'],
  ])('shows %j of type %s (focused %s) as %j', (value, type, focused, expected) => {
    expect(formatNumberInput(value, type, focused)).toBe(expected);
  });
});

describe('parseNumberInput', () => {
  it.each<[string, boolean, number | '']>([
    ['-', false, ''],
    ['', false, ''],
    ['.', true, ''],
    ['-.', true, ''],
    ['3,14', true, 3.14],
    ['3,14', false, 314],
    ['12,5', false, 125],
    ['1 500 F', false, 1500],
    ['1\u00a0500\u202f000', false, 1500000],
    ['-250', false, -250],
    ['1-2', false, ''],
    ['1.2.3', true, ''],
    ['1,2,3', true, 1.23],
    ['abc', false, ''],
    ['0,75', true, 0.75],
  ])('stores %j (decimal %s) as %j', (typed, decimal, expected) => {
    expect(parseNumberInput(typed, decimal)).toBe(expected);
  });
});
