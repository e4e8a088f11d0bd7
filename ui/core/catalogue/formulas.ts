import type { KeyFigure, RecordValues } from './types';

/** Status that no module offers; records carrying it arrive only through import or exchange. */
export const CANCELLED_STATUS = 'Annulée';

/** Plain numeric conversion used by formulas: 0 for a missing, empty or non-numeric value. */
export function toNumber(value: unknown): number {
  if (value === undefined || value === null || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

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
