import { numberOrZero } from '../values';
import type { KeyFigure, RecordValues } from './types';

/** Status that no module offers; records carrying it arrive only through import or exchange. */
export const CANCELLED_STATUS = 'Annulée';

const toNumber = numberOrZero;

/** Key figure: sum of one field over the records that are not cancelled. */
export function amountTotal(libelle: string, cle: string): KeyFigure {
  return {
    libelle,
    estMontant: true,
    formule: (records) =>
      records.reduce((sum, r) => (r.statut === CANCELLED_STATUS ? sum : sum + toNumber(r[cle])), 0),
  };
}

/** Key figure: number of records whose status is exactly the given option. */
export function statusCount(libelle: string, option: string): KeyFigure {
  return { libelle, formule: (records) => records.filter((r) => r.statut === option).length };
}

/** Key figure: number of records. */
export function recordCount(libelle: string): KeyFigure {
  return { libelle, formule: (records) => records.length };
}

/** Computed balance: what is still expected, never below zero. */
export function remainingBalance(attendu: string, verse: string): (valeurs: RecordValues) => number {
  return (valeurs) => Math.max(0, toNumber(valeurs[attendu]) - toNumber(valeurs[verse]));
}
