import { describe, expect, it } from 'vitest';
import {
  checkDateWhileTyping,
  dateSegment,
  dateSortKey,
  isoToFrench,
  maskDate,
  parseDate,
  today,
} from './dates';

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MONTH = 'Le mois doit être compris entre 01 et 12.';
const YEAR = "L'année doit être comprise entre 1900 et 2100.";
const DAY = 'Le jour doit être compris entre 01 et 31.';

describe('parseDate', () => {
  it.each([
    ['29/02/2024', '2024-02-29'],
    ['  20/11/2026 ', '2026-11-20'],
    ['01/01/1900', '1900-01-01'],
    ['31/12/2100', '2100-12-31'],
    ['29/02/2000', '2000-02-29'],
  ])('accepts %j as %s', (text, iso) => {
    expect(parseDate(text)).toEqual({ ok: true, iso });
  });

  it.each([
    ['1/2/2026', FORMAT],
    ['2026-11-20', FORMAT],
    ['20/11/26', FORMAT],
    ['', FORMAT],
    ['00/13/1800', MONTH],
    ['15/00/2026', MONTH],
    ['15/06/2101', YEAR],
    ['15/06/1899', YEAR],
    ['29/02/2026', "La date 29/02/2026 n'existe pas dans le calendrier."],
    ['29/02/1900', "La date 29/02/1900 n'existe pas dans le calendrier."],
    ['31/04/2026', "La date 31/04/2026 n'existe pas dans le calendrier."],
    ['00/04/2026', "La date 00/04/2026 n'existe pas dans le calendrier."],
    [' 31/02/2026 ', "La date 31/02/2026 n'existe pas dans le calendrier."],
  ])('refuses %j with the first broken rule', (text, message) => {
    expect(parseDate(text)).toEqual({ ok: false, message });
  });
});

describe('checkDateWhileTyping', () => {
  it.each([
    ['', true, { ok: false, message: 'La date est obligatoire (format JJ/MM/AAAA).' }],
    ['   ', false, { ok: true }],
    ['3', true, { ok: true }],
    ['32', true, { ok: false, message: DAY }],
    ['00', true, { ok: false, message: DAY }],
    ['12/1', true, { ok: true }],
    ['12/13', true, { ok: false, message: MONTH }],
    ['12/11/20', true, { ok: true }],
    ['31/02/2026', true, { ok: false, message: "La date 31/02/2026 n'existe pas dans le calendrier." }],
    ['20/11/2026', true, { ok: true }],
    ['20/11/3026', true, { ok: false, message: YEAR }],
  ])('gives feedback for %j (required %s)', (text, required, expected) => {
    expect(checkDateWhileTyping(text, required)).toEqual(expected);
  });
});

describe('maskDate', () => {
  it.each([
    ['2026-11-20', '20/11/2026'],
    ['2026-11-20T10:00', '20/11/2026'],
    ['20-11-2026', '20/11/2026'],
    ['2011abc', '20/11'],
    ['2', '2'],
    ['20', '20'],
    ['201', '20/1'],
    ['2011202', '20/11/202'],
    ['20112026', '20/11/2026'],
    ['2011202699', '20/11/2026'],
    ['', ''],
  ])('masks %j as %j', (typed, masked) => {
    expect(maskDate(typed)).toBe(masked);
  });
});

describe('isoToFrench', () => {
  it.each([
    ['2026-11-20', '20/11/2026'],
    [' 2024-02-29T00:00:00Z', '29/02/2024'],
    ['20/11/2026', '20/11/2026'],
    ['demain', 'demain'],
  ])('converts %j to %j', (text, expected) => {
    expect(isoToFrench(text)).toBe(expected);
  });
});

describe('today, segments and sort keys', () => {
  it('writes the local date zero-padded', () => {
    expect(today(new Date(2026, 0, 5, 23, 59))).toBe('05/01/2026');
  });

  it.each([
    [0, 0, 2],
    [2, 0, 2],
    [3, 3, 5],
    [5, 3, 5],
    [6, 6, 10],
    [10, 6, 10],
  ])('caret %i selects characters %i to %i', (caret, debut, fin) => {
    expect(dateSegment(caret)).toEqual({ debut, fin });
  });

  it('sorts French dates chronologically and leaves other values as they are', () => {
    const values = ['05/01/2027', '20/11/2026', 'inconnue', '01/12/2026'];
    expect([...values].sort((a, b) => dateSortKey(a).localeCompare(dateSortKey(b)))).toEqual([
      '20/11/2026',
      '01/12/2026',
      '05/01/2027',
      'inconnue',
    ]);
  });
});
