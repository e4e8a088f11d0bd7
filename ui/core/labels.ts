/**
 * Short labels, placeholders, hints and width estimates of the catalogue's fields, drawn from their
 * long labels, their types and what each field declares. Regular expressions here are deliberately
 * built without the `u` flag: word boundaries count only ASCII letters, digits and "_" as word
 * characters, so an accented letter is a non-word character.
 */
import type { FieldDefinition } from './catalogue/types';
import { DEFAULT_CURRENCY, isAmountField } from './values';

export interface FieldPresentation {
  label: string;
  labelComplet: string;
  placeholder: string;
  hint: string;
  tooltip: string;
  largeurEmEstimee: number;
  compatibleDemiColonne: boolean;
  compatibleTiersColonne: boolean;
}

const KNOWN_CURRENCIES = /\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F ?CFA)[^)]*\)/gi;
const TRAILING_SEPARATORS = /(?:\s*(?:\/|&|-|,|:|;|\.\.\.|…))+\s*$/;
const TRAILING_CONNECTOR = /\s+\b(?:au|aux|de|du|des|d'|d’|l'|l’|la|le|les|et|ou|en|pour|par|sur|avec)$/i;

const WHOLE_LABEL_PATTERNS: ReadonlyArray<readonly [RegExp, string]> = [
  [/^mode de r[èe]glement(?: utilis[ée])?$/i, 'Mode règlement'],
  [/^num[ée]ro de t[ée]l[ée]phone$/i, 'Téléphone'],
  [/^informations compl[ée]mentaires$/i, 'Observations'],
  [/^montant restant [àa] payer$/i, 'Reste à payer'],
];

const REWRITES: ReadonlyArray<readonly [RegExp, string]> = [
  [/\([^)]{9,}\)/g, ''],
  [/\bMoyenne indicative \/ jour ouvré\b/gi, 'Moyenne / jour ouvré'],
  [
    /\([^)]*(?:si |modifiable|anti-doublon|aucune faute|facultatif|obligatoire|auto|calcul|exemple|ex\.|non une)[^)]*\)/gi,
    '',
  ],
  [/\bNum[ée]ro (?:d'|de la |du |de )?/gi, 'N° '],
  [/\bDate d'expiration (?:de l'|de la |du )?/gi, 'Fin '],
  [/\bDate de mise en /gi, 'Date '],
  [/\bDate prévue de /gi, 'Date '],
  [/\bMontant total /gi, 'Total '],
  [/\bMontant restant [àa] /gi, 'Reste à '],
  [/\bQuantité totale /gi, 'Qté '],
  [/\bQuantité /gi, 'Qté '],
  [/\bNombre total de /gi, 'Nb '],
  [/\bNombre de /gi, 'Nb '],
  [/\bRéférence (?:du |de la |d')?/gi, 'Réf. '],
  [/\bactuellement /gi, ''],
  [/\b(?:concerné|constaté|enregistré)e?s?\b/gi, ''],
  [/ {2,}/g, ' '],
];

const HALF_ROW_TYPES = new Set(['date', 'montant', 'entier', 'decimal', 'calcule', 'statut']);
const THIRD_ROW_TYPES = new Set(['decimal', 'entier', 'montant', 'calcule']);
const SILENT_HINTS = new Set(['fcfa', 'xaf', 'xof', 'cdf', 'auto']);
const SAMPLE_PHONE = '+242 06 123 45 67';

function collapse(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function currencyCode(code: string | undefined): string {
  const trimmed = (code ?? '').trim();
  return trimmed === '' ? DEFAULT_CURRENCY : trimmed;
}

/** Removes parenthesised currency groups (the given code first, then the known codes). */
function withoutCurrencyGroups(label: string, code: string): string {
  const own = new RegExp(`\\(\\s*${escapeRegExp(code)}[^)]*\\)`, 'gi');
  return collapse(label.replace(own, '').replace(KNOWN_CURRENCIES, ''));
}

/** Removes trailing punctuation and one trailing connector word ("Date de" gives "Date"). */
export function trimConnectors(text: string): string {
  return collapse(text.replace(TRAILING_SEPARATORS, '').replace(TRAILING_CONNECTOR, ''));
}

/** The label without currency groups, with " (code)" appended for an amount field. */
export function labelWithCurrency(
  label: string,
  amount: boolean,
  currency: string = DEFAULT_CURRENCY,
): string {
  const code = currencyCode(currency);
  const base = trimConnectors(withoutCurrencyGroups(label, code));
  return amount ? `${base} (${code})` : base;
}

const WIDE = new Set(['M', 'W', '@', '#', '%']);
const UPPER = /[A-ZÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ]/;
const MEDIUM_WIDE = new Set(['m', 'w']);
const NARROW = new Set(['i', 'l', '1', '!', '.', ',', ';', ':', "'", '’', '|', '(', ')', '[', ']', ' ']);
const SLIM = new Set(['f', 'r', 't', 'j', '-', '/']);

/** Estimated width of a text in em units, rounded to two decimals. */
export function labelWidth(text: string): number {
  let sum = 0;
  for (const ch of text) {
    if (WIDE.has(ch)) sum += 0.9;
    else if (UPPER.test(ch)) sum += 0.66;
    else if (MEDIUM_WIDE.has(ch)) sum += 0.76;
    else if (NARROW.has(ch)) sum += 0.31;
    else if (SLIM.has(ch)) sum += 0.41;
    else sum += 0.54;
  }
  return Math.round(sum * 100) / 100;
}

/** The short label of a field (its declared one, else shortened from its label), before any currency suffix. */
export function shortLabel(
  field: Pick<FieldDefinition, 'libelle' | 'libelleCourt'>,
  currency: string = DEFAULT_CURRENCY,
): string {
  if (field.libelleCourt) return field.libelleCourt;
  const full = withoutCurrencyGroups(field.libelle, currencyCode(currency));
  for (const [pattern, short] of WHOLE_LABEL_PATTERNS) {
    if (pattern.test(full)) return short;
  }
  let text = REWRITES.reduce((acc, [pattern, replacement]) => acc.replace(pattern, replacement), full);
  text = trimConnectors(text.charAt(0).toUpperCase() + text.slice(1));
  if (text.length > 30 && text.includes(',')) {
    const head = trimConnectors(text.slice(0, text.indexOf(',')));
    if (head.length >= 10) text = head;
  }
  const and = /\set\s/i.exec(text);
  if (text.length > 32 && and) {
    const head = text.slice(0, and.index);
    if (head.length >= 12) text = head;
  }
  return text === '' ? trimConnectors(full) : text;
}

/** A generated code or date is short; any other text is as its declaration says. */
function isShortText(field: FieldDefinition): boolean {
  return field.auto !== undefined || field.court === true;
}

function fitsHalfRow(field: FieldDefinition, width: number): boolean {
  if (width > 9.6 || field.ligneEntiereMobile) return false;
  if (HALF_ROW_TYPES.has(field.type)) return true;
  if (field.type === 'select') {
    const longest = Math.max(0, ...(field.options ?? []).map((o) => o.length));
    return longest <= 24;
  }
  return field.type === 'texte' && isShortText(field);
}

function placeholderOf(field: FieldDefinition, amount: boolean, short: string): string {
  if (amount) return 'Ex. 25 000';
  if (field.type === 'entier') return 'Ex. 1';
  if (field.type === 'decimal') return 'Ex. 10,5';
  if (field.telephone) return `Ex. ${SAMPLE_PHONE}`;
  if (field.type === 'textarea') return 'Précisions ou notes (facultatif)';
  return `Saisir ${short.toLowerCase()}`;
}

function hintOf(field: FieldDefinition, amount: boolean, short: string): string {
  for (const match of field.libelle.matchAll(/\(([^)]*)\)/g)) {
    const content = (match[1] ?? '').trim();
    if (!SILENT_HINTS.has(content.toLowerCase())) return content.charAt(0).toUpperCase() + content.slice(1);
  }
  if (amount) return 'Chiffres uniquement (espaces auto)';
  if (field.type === 'calcule') return 'Calcul automatique en temps réel';
  if (field.type === 'select' || field.type === 'statut') return 'Choisir une option';
  if (field.type === 'textarea') return 'Notes facultatives';
  return `Renseigner : ${short.toLowerCase()}`;
}

function sized(field: FieldDefinition, presentation: FieldPresentation, label: string): FieldPresentation {
  const largeurEmEstimee = labelWidth(field.obligatoire ? `${label} *` : label);
  const compatibleDemiColonne = fitsHalfRow(field, largeurEmEstimee);
  const compatibleTiersColonne =
    compatibleDemiColonne && THIRD_ROW_TYPES.has(field.type) && largeurEmEstimee <= 6.8;
  return { ...presentation, label, largeurEmEstimee, compatibleDemiColonne, compatibleTiersColonne };
}

/** Label, placeholder, hint, tooltip and width of one field for a currency code. */
export function fieldPresentation(
  field: FieldDefinition,
  currency: string = DEFAULT_CURRENCY,
): FieldPresentation {
  const amount = isAmountField(field);
  const short = shortLabel(field, currency);
  const hint = hintOf(field, amount, short);
  const labelComplet = field.libelle.trim();
  const base: FieldPresentation = {
    label: '',
    labelComplet,
    placeholder: placeholderOf(field, amount, short),
    hint,
    tooltip: `${labelComplet} — ${hint}`,
    largeurEmEstimee: 0,
    compatibleDemiColonne: false,
    compatibleTiersColonne: false,
  };
  return sized(field, base, labelWithCurrency(short, amount, currency));
}

/** Presentations of a list of fields keyed by `cle`; fields whose short labels clash get their full label. */
export function fieldPresentations(
  fields: readonly FieldDefinition[],
  currency: string = DEFAULT_CURRENCY,
): Record<string, FieldPresentation> {
  const list = fields.map((field) => fieldPresentation(field, currency));
  const counts = new Map<string, number>();
  for (const p of list) counts.set(p.label.toLowerCase(), (counts.get(p.label.toLowerCase()) ?? 0) + 1);
  const result: Record<string, FieldPresentation> = {};
  fields.forEach((field, i) => {
    const p = list[i] as FieldPresentation;
    const clash = (counts.get(p.label.toLowerCase()) ?? 0) > 1;
    const amount = isAmountField(field);
    result[field.cle] = clash
      ? sized(field, p, labelWithCurrency(trimConnectors(field.libelle), amount, currency))
      : p;
  });
  return result;
}
