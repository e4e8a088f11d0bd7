import { describe, expect, it } from 'vitest';
import { CATALOGUE } from './catalogue/catalogue';
import type { FieldDefinition, FieldType } from './catalogue/types';
import {
  displayValue,
  foldAccents,
  formatMoney,
  formatNumberInput,
  isAmountField,
  parseNumberInput,
} from './values';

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
  it.each<[Pick<FieldDefinition, 'type' | 'monnaie'>, boolean]>([
    [{ type: 'montant' }, true],
    [{ type: 'calcule', monnaie: true }, true],
    [{ type: 'entier', monnaie: true }, true],
    [{ type: 'calcule' }, false],
    [{ type: 'entier' }, false],
    [{ type: 'decimal' }, false],
    [{ type: 'texte' }, false],
  ])('%j is an amount: %s', (field, expected) => {
    expect(isAmountField(field)).toBe(expected);
  });

  it('finds in the catalogue the amounts and the computed remainder, not the head counts', () => {
    const amounts = CATALOGUE.flatMap((m) =>
      m.champs.filter((f) => f.type !== 'montant' && isAmountField(f)),
    );
    expect(amounts.map((f) => f.cle)).toEqual(['reste_a_payer']);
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
    expect(displayValue({ cle, type, monnaie: cle === 'reste_a_payer' }, value)).toBe(expected);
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

describe('foldAccents', () => {
  const reference = (text: string) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  // French and other Latin letters, marks in and out of the accent block, letters that decompose
  // into marks outside it, surrogate pairs, Greek sigma, Hangul, ligatures and punctuation.
  const pool = [
    ...'aeiouAEIOU cçCÇ éèêëÉÈÊËàâäÀÂôöÔÖùûüÙÛÜîïÎÏœŒæÆÿŸñÑ',
    ...'ßİıǺǻẞệỆờửĀāŁłøØ',
    '\u0301',
    '\u0327',
    '\u0323',
    '\u0591',
    '\u05b4',
    '\u0e48',
    '\u1dc0',
    '\u20d7',
    '\u0345',
    ...'ΣσςΆάΐ한글ﬁ’…€«»°\u00a0\u202f',
    '😀',
    '𝔸',
    '\ud800',
    '\udc00',
  ];

  it('gives the whole-text fold for texts mixing every kind of character', () => {
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let n = 0; n < 3000; n++) {
      let text = '';
      const length = next() % 12;
      for (let i = 0; i < length; i++) text += pool[next() % pool.length];
      expect(foldAccents(text), JSON.stringify(text)).toBe(reference(text));
      expect(foldAccents(text.toLowerCase()).trim()).toBe(reference(text).toLowerCase().trim());
    }
  });

  it.each([
    ['Kilométrage', 'Kilometrage'],
    ['Œuvre à Ségou', 'Œuvre a Segou'],
    ['plain ASCII', 'plain ASCII'],
    ['e\u0301te\u0301', 'ete'],
  ])('%s → %s', (text, folded) => {
    expect(foldAccents(text)).toBe(folded);
  });
});
