/**
 * How stored values become text (lists, record views, documents) and how typed numbers are
 * cleaned before they are stored. Amounts are whole numbers in one currency.
 */
import type { FieldDefinition, FieldType } from './catalogue/types';

export const DEFAULT_CURRENCY = 'FCFA';
const EM_DASH = '—';

const integerFormat = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 });
const decimalFormat = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 2 });
const inputDecimalFormat = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 4 });

function groupDigits(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

function frenchNumber(format: Intl.NumberFormat, n: number): string {
  return format.format(n).replace(/\u00a0/g, ' ');
}

/** A stored value as a plain number: 0 for a missing, empty or non-numeric value. */
export function numberOrZero(value: unknown): number {
  if (value === undefined || value === null || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

const ACCENTS = /[\u0300-\u036f]/g;
const BEYOND_ASCII = /[^\0-\x7f]/g;
const ONLY_ASCII = /^[\0-\x7f]*$/;
const MARK = /\p{M}/u;

/**
 * Per character beyond ASCII: its folded form, or null when folding it alone may differ from
 * folding the whole text (a surrogate, or a mark other than an accent, whose place after
 * decomposition depends on its neighbours).
 */
const foldedChars = new Map<string, string | null>();
let foldedAlone = true;

function foldChar(char: string): string {
  let folded = foldedChars.get(char);
  if (folded === undefined) {
    const code = char.charCodeAt(0);
    const kept = char.normalize('NFD').replace(ACCENTS, '');
    folded = (code >= 0xd800 && code <= 0xdfff) || MARK.test(kept) ? null : kept;
    foldedChars.set(char, folded);
  }
  if (folded === null) {
    foldedAlone = false;
    return char;
  }
  return folded;
}

/**
 * The text with its accents and other combining marks removed ("Kilométrage" → "Kilometrage"):
 * the text decomposed, without the accent block. Folded character by character where that gives
 * the same, which is several times faster on the long texts that search folds.
 */
export function foldAccents(text: string): string {
  // Most values are plain ASCII (codes, dates, numbers, identifiers): nothing to fold.
  if (ONLY_ASCII.test(text)) return text;
  foldedAlone = true;
  const folded = text.replace(BEYOND_ASCII, foldChar);
  return foldedAlone ? folded : text.normalize('NFD').replace(ACCENTS, '');
}

/**
 * Reads a value typed or shown with spaces and a decimal comma ("1 250,5") as a number;
 * NaN when it is not one.
 */
export function readNumber(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : NaN;
  if (value === undefined || value === null) return NaN;
  const text = String(value).replace(/\s/g, '').replace(',', '.');
  if (text === '') return NaN;
  const n = Number(text);
  return Number.isFinite(n) ? n : NaN;
}

/** Money text: rounded integer, groups of three digits, then the currency code. */
export function formatMoney(value: unknown, currency: string = DEFAULT_CURRENCY): string {
  const converted = typeof value === 'string' && value.trim() === '' ? 0 : Number(value);
  const rounded = Number.isFinite(converted) ? Math.round(converted) : 0;
  const digits = groupDigits(BigInt(Math.abs(rounded)).toString());
  return `${rounded < 0 ? '-' : ''}${digits} ${currency}`;
}

/** True when a field is shown and totalled as money: an amount, or a number declared as money. */
export function isAmountField(field: Pick<FieldDefinition, 'type' | 'monnaie'>): boolean {
  return field.type === 'montant' || field.monnaie === true;
}

/** Text of a stored value for lists, record views and documents. */
export function displayValue(
  field: Pick<FieldDefinition, 'cle' | 'type' | 'monnaie'>,
  value: unknown,
  currency: string = DEFAULT_CURRENCY,
): string {
  if (isAmountField(field)) {
    const missing = value === undefined || value === null || value === '';
    const n = missing ? 0 : readNumber(value);
    return formatMoney(Number.isNaN(n) ? 0 : n, currency);
  }
  if (value === undefined || value === null || String(value).trim() === '') return EM_DASH;
  if (field.type === 'entier' || field.type === 'decimal') {
    const n = readNumber(value);
    if (!Number.isNaN(n)) return frenchNumber(field.type === 'entier' ? integerFormat : decimalFormat, n);
  }
  return String(value).trim() || EM_DASH;
}

/** Text a numeric input shows for a stored value, raw while it has the focus. */
export function formatNumberInput(value: unknown, type: FieldType, focused: boolean): string {
  if (value === undefined || value === null || value === '') return '';
  if (focused) return String(value);
  const n = readNumber(value);
  if (Number.isNaN(n)) return String(value);
  if (type === 'decimal') return frenchNumber(inputDecimalFormat, n);
  const whole = BigInt(Math.trunc(Math.abs(n))).toString();
  return `${n < 0 ? '-' : ''}${groupDigits(whole)}`;
}

/** Value a numeric input stores after a keystroke: a number, or the empty string. */
export function parseNumberInput(text: string, decimal: boolean): number | '' {
  const cleaned = String(text ?? '')
    .replace(/\s/g, '')
    .replace(',', '.')
    .replace(decimal ? /[^0-9.-]/g : /[^0-9-]/g, '');
  if (cleaned === '' || cleaned === '-' || cleaned === '.' || cleaned === '-.') return '';
  const n = Number(cleaned);
  return Number.isFinite(n) ? n : '';
}
