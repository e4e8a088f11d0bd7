import { numberOrZero } from '../values';
import type { KeyFigure, RecordValues } from './types';

/** Status that no module offers; records carrying it arrive only through import or exchange. */
export const CANCELLED_STATUS = 'Annulée';

const toNumber = numberOrZero;

/** A figure that is the sum of one number per record. */
function summed(libelle: string, parFiche: (record: RecordValues) => number, estMontant = false): KeyFigure {
  return {
    libelle,
    ...(estMontant ? { estMontant } : {}),
    parFiche,
    formule: (records) => records.reduce((sum, r) => sum + parFiche(r), 0),
  };
}

/** Key figure: sum of one field over the records that are not cancelled. */
export function amountTotal(libelle: string, cle: string): KeyFigure {
  return summed(libelle, (r) => (r.statut === CANCELLED_STATUS ? 0 : toNumber(r[cle])), true);
}

/** Key figure: number of records whose status is exactly the given option. */
export function statusCount(libelle: string, option: string): KeyFigure {
  return summed(libelle, (r) => (r.statut === option ? 1 : 0));
}

/** Key figure: number of records. */
export function recordCount(libelle: string): KeyFigure {
  return summed(libelle, () => 1);
}

/** Computed balance: what is still expected, never below zero. */
export function remainingBalance(attendu: string, verse: string): (valeurs: RecordValues) => number {
  return (valeurs) => Math.max(0, toNumber(valeurs[attendu]) - toNumber(valeurs[verse]));
}
