/**
 * Values of the record form: defaults and drafts of a new record, values of an edited one, and
 * the checks run on save. A draft is kept only for new records, in local storage, so that an
 * abandoned entry comes back the next time the form opens.
 */
import { initialValues } from '../core/catalogue/automatic';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { parseDate } from '../core/dates';
import { deviceStorage, readJsonKey, removeKey, writeJsonKey, type KeyValueStorage } from '../core/storage';

export type FormErrors = Record<string, string>;

/** Draft key of a module in normal ("op") or training ("form") mode. */
export function draftKey(moduleId: string, training: boolean): string {
  return `talvek-draft-${moduleId}-${training ? 'form' : 'op'}`;
}

/** The stored draft, or nothing when it is missing or unreadable. */
export function readDraft(
  key: string,
  storage: KeyValueStorage | undefined = deviceStorage(),
): RecordValues | undefined {
  const parsed = readJsonKey(storage, key);
  return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
    ? (parsed as RecordValues)
    : undefined;
}

export function writeDraft(
  key: string,
  values: RecordValues,
  storage: KeyValueStorage | undefined = deviceStorage(),
): void {
  // Without storage the entry simply goes on without a draft.
  writeJsonKey(storage, key, values);
}

export function deleteDraft(key: string, storage: KeyValueStorage | undefined = deviceStorage()): void {
  removeKey(storage, key);
}

/** A new record's values: the draft, with every missing or empty value taken from the defaults. */
export function newRecordValues(
  module: ModuleDefinition,
  draft: RecordValues | undefined,
  now: Date,
): RecordValues {
  const defaults = initialValues(module, now);
  const values: RecordValues = {};
  for (const field of module.champs) {
    const drafted = draft?.[field.cle];
    values[field.cle] =
      drafted === undefined || drafted === null || drafted === '' ? defaults[field.cle] : drafted;
  }
  return values;
}

/** An edited record's business values; envelope fields stay out of the form. */
export function recordFormValues(module: ModuleDefinition, record: RecordValues): RecordValues {
  const values: RecordValues = {};
  for (const field of module.champs) {
    const value = record[field.cle];
    values[field.cle] = value === undefined || value === null ? '' : value;
  }
  return values;
}

function isBlank(value: unknown): boolean {
  return value === undefined || value === null || String(value).trim() === '';
}

/** The first failing rule of each field, in field order, with the full field label. */
export function validateRecord(module: ModuleDefinition, values: RecordValues): FormErrors {
  const errors: FormErrors = {};
  for (const field of module.champs) {
    const value = values[field.cle];
    if (field.obligatoire && isBlank(value)) {
      errors[field.cle] = `Le champ « ${field.libelle} » est obligatoire.`;
      continue;
    }
    if (field.type === 'date' && !isBlank(value)) {
      const parsed = parseDate(String(value));
      if (!parsed.ok) {
        errors[field.cle] = parsed.message;
        continue;
      }
    }
    if (
      (field.type === 'entier' || field.type === 'montant') &&
      value !== '' &&
      !isBlank(value) &&
      Number(value) < 0
    ) {
      errors[field.cle] = `Le champ « ${field.libelle} » ne peut pas être négatif.`;
    }
  }
  return errors;
}
