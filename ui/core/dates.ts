/**
 * Business dates are stored as DD/MM/YYYY text. These helpers validate, mask and convert them;
 * ISO YYYY-MM-DD only appears as an intermediate (calendar widgets, sorting).
 */

export type DateCheck = { ok: true } | { ok: false; message: string };
export type DateParse = { ok: true; iso: string } | { ok: false; message: string };

const FORMAT_MESSAGE = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MONTH_MESSAGE = 'Le mois doit être compris entre 01 et 12.';
const YEAR_MESSAGE = "L'année doit être comprise entre 1900 et 2100.";
const DAY_MESSAGE = 'Le jour doit être compris entre 01 et 31.';
const REQUIRED_MESSAGE = 'La date est obligatoire (format JJ/MM/AAAA).';

const FRENCH_DATE = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const ISO_PREFIX = /^(\d{4})-(\d{2})-(\d{2})/;

function daysInMonth(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1] ?? 0;
}

/** Strict check of a DD/MM/YYYY date; gives its ISO form or the first rule it breaks. */
export function parseDate(text: string): DateParse {
  const trimmed = String(text ?? '').trim();
  const match = FRENCH_DATE.exec(trimmed);
  if (!match) return { ok: false, message: FORMAT_MESSAGE };
  const [, dd = '', mm = '', yyyy = ''] = match;
  const day = Number(dd);
  const month = Number(mm);
  const year = Number(yyyy);
  if (month < 1 || month > 12) return { ok: false, message: MONTH_MESSAGE };
  if (year < 1900 || year > 2100) return { ok: false, message: YEAR_MESSAGE };
  if (day < 1 || day > daysInMonth(year, month)) {
    return { ok: false, message: `La date ${trimmed} n'existe pas dans le calendrier.` };
  }
  return { ok: true, iso: `${yyyy}-${mm}-${dd}` };
}

/** Feedback after each keystroke: incomplete dates are fine, impossible parts are not. */
export function checkDateWhileTyping(text: string, required: boolean): DateCheck {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return required ? { ok: false, message: REQUIRED_MESSAGE } : { ok: true };
  const digits = trimmed.replace(/\D/g, '');
  if (digits.length >= 2) {
    const day = Number(digits.slice(0, 2));
    if (day < 1 || day > 31) return { ok: false, message: DAY_MESSAGE };
  }
  if (digits.length >= 4) {
    const month = Number(digits.slice(2, 4));
    if (month < 1 || month > 12) return { ok: false, message: MONTH_MESSAGE };
  }
  if (trimmed.length === 10) {
    const parsed = parseDate(trimmed);
    return parsed.ok ? { ok: true } : parsed;
  }
  return { ok: true };
}

/** Masks typed text as DD/MM/YYYY (possibly partial); a pasted ISO date is converted. */
export function maskDate(text: string): string {
  const trimmed = String(text ?? '').trim();
  const iso = ISO_PREFIX.exec(trimmed);
  if (iso) return `${iso[3]}/${iso[2]}/${iso[1]}`;
  const digits = trimmed.replace(/\D/g, '').slice(0, 8);
  if (digits.length <= 2) return digits;
  if (digits.length <= 4) return `${digits.slice(0, 2)}/${digits.slice(2)}`;
  return `${digits.slice(0, 2)}/${digits.slice(2, 4)}/${digits.slice(4)}`;
}

/** DD/MM/YYYY when the text starts with an ISO date, else the text unchanged. */
export function isoToFrench(text: string): string {
  const iso = ISO_PREFIX.exec(String(text ?? '').trim());
  return iso ? `${iso[3]}/${iso[2]}/${iso[1]}` : text;
}

/** The local date of the given instant (now by default) as DD/MM/YYYY. */
export function today(now: Date = new Date()): string {
  const dd = String(now.getDate()).padStart(2, '0');
  const mm = String(now.getMonth() + 1).padStart(2, '0');
  return `${dd}/${mm}/${now.getFullYear()}`;
}

/** Start and end of the day, month or year segment under a caret in a DD/MM/YYYY input. */
export function dateSegment(caret: number): { debut: number; fin: number } {
  if (caret <= 2) return { debut: 0, fin: 2 };
  if (caret <= 5) return { debut: 3, fin: 5 };
  return { debut: 6, fin: 10 };
}

/** Sort key of a date value: YYYY-MM-DD for a DD/MM/YYYY text, else the value as it stands. */
export function dateSortKey(value: unknown): string {
  const text = String(value ?? '');
  const match = FRENCH_DATE.exec(text);
  return match ? `${match[3]}-${match[2]}-${match[1]}` : text;
}
