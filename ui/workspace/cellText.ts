/** Text of a list cell: money for amounts, the display text otherwise; the wide list leaves dashes out. */
import type { FieldDefinition } from '../core/catalogue/types';
import { displayValue, formatMoney, isAmountField, numberOrZero } from '../core/values';

export function listCellText(
  field: FieldDefinition | undefined,
  value: unknown,
  currency: string,
  keepDash = false,
): string {
  if (!field) return value === undefined || value === null ? '' : String(value);
  if (isAmountField(field)) {
    return formatMoney(numberOrZero(value), currency);
  }
  const text = displayValue(field, value, currency);
  return text === '—' && !keepDash ? '' : text;
}
