import type { FieldType } from './types';

/** What generic code needs to know about each type of the vocabulary. */
export interface FieldTypeTraits {
  /** The input takes numbers and the stored value is a number (or the empty string). */
  readonly numerique: boolean;
  /** The numeric input accepts a decimal separator. */
  readonly decimales: boolean;
  /** The value is one of the field's `options`. */
  readonly choix: boolean;
  /** The value is derived from the other values; the input is read-only. */
  readonly lectureSeule: boolean;
  /** The input always spans the whole row. */
  readonly pleineLargeur: boolean;
}

const plain: FieldTypeTraits = {
  numerique: false,
  decimales: false,
  choix: false,
  lectureSeule: false,
  pleineLargeur: false,
};

/** The field-type vocabulary, one row per type. */
export const FIELD_TYPES: Readonly<Record<FieldType, FieldTypeTraits>> = {
  texte: plain,
  date: plain,
  select: { ...plain, choix: true },
  statut: { ...plain, choix: true },
  entier: { ...plain, numerique: true },
  montant: { ...plain, numerique: true },
  decimal: { ...plain, numerique: true, decimales: true },
  calcule: { ...plain, numerique: true, lectureSeule: true },
  textarea: { ...plain, pleineLargeur: true },
};

/** True when the text names a type of the vocabulary. */
export function isFieldType(text: unknown): text is FieldType {
  return typeof text === 'string' && Object.prototype.hasOwnProperty.call(FIELD_TYPES, text);
}
