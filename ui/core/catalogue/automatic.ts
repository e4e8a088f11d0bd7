import { today } from '../dates';
import type { AutoValue, ModuleDefinition, RecordValues } from './types';

/** Value of an automatic generator at the given instant: today's date or a record code. */
export function autoValue(auto: AutoValue, now: Date): string {
  if (auto.genre === 'date') return today(now);
  // The code is PREFIX-YEAR-last four digits of the epoch milliseconds; nothing enforces uniqueness.
  const tail = String(now.getTime() % 10000).padStart(4, '0');
  return `${auto.prefixe}-${now.getFullYear()}-${tail}`;
}

/** The record's values with every computed field recomputed from the others. */
export function computeFields(module: ModuleDefinition, values: RecordValues): RecordValues {
  const result: RecordValues = { ...values };
  for (const field of module.champs) {
    if (field.type === 'calcule' && field.calcule) result[field.cle] = field.calcule(result);
  }
  return result;
}

/** Initial values of a new record of the module: automatic values, today, first options, empty. */
export function initialValues(module: ModuleDefinition, now: Date): RecordValues {
  const values: RecordValues = {};
  for (const field of module.champs) {
    if (field.auto) values[field.cle] = autoValue(field.auto, now);
    else if (field.type === 'date') values[field.cle] = today(now);
    else if ((field.type === 'select' || field.type === 'statut') && field.options?.length) {
      values[field.cle] = field.options[0];
    } else values[field.cle] = '';
  }
  return computeFields(module, values);
}
