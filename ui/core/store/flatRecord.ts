/**
 * The shape every record written by this system has: one flat object of texts, numbers, booleans
 * and nulls. Records received from another installation are checked against it before anything is
 * written: a nested value would be stored, then break every screen that shows the record.
 */
import type { RecordValues } from '../catalogue/types';

function isPlainValue(value: unknown): boolean {
  return (
    value === null ||
    typeof value === 'string' ||
    typeof value === 'boolean' ||
    (typeof value === 'number' && Number.isFinite(value))
  );
}

/** True for an object with a non-empty text `id` whose every value is a text, a number, a boolean or null. */
export function isFlatRecord(value: unknown): value is RecordValues & { id: string } {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const record = value as RecordValues;
  return typeof record.id === 'string' && record.id !== '' && Object.values(record).every(isPlainValue);
}
