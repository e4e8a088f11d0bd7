/**
 * Values that an earlier build could store in a record field, and the text each reads as: nested
 * values as their JSON text, numbers that JSON cannot carry as their usual text.
 */
import type { RecordValues } from '../core/catalogue/types';
import { storedRecord } from './records';

export const ODD_VALUES: [label: string, value: unknown, text: string][] = [
  ['an object whose toString is not a function', { toString: 0 }, '{"toString":0}'],
  ['a list holding such an object', [{ toString: 0 }, 'Puits'], '[{"toString":0},"Puits"]'],
  ['an infinite number', Infinity, 'Infinity'],
  ['a number that is not one', NaN, 'NaN'],
];

/** A stored project whose title, amount, start date and status all hold `value`. */
export function oddRecord(id: string, value: unknown): RecordValues & { id: string } {
  const fields = { intitule_projet: value, enveloppe_accordee: value, date_demarrage: value, statut: value };
  return { ...storedRecord(id, fields), id };
}
