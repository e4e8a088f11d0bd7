/**
 * The one shape of a module record, checked at every door through which records enter this
 * installation (a collaborator's change, a sync package, a backup, a CSV import): one flat object
 * whose keys are the module's field names or the envelope's, and whose values are texts (of a
 * bounded length), finite numbers, booleans or null. A nested value would be stored, then break
 * every screen, document and backup that meets the record.
 */
import { moduleByTable, isModuleTable } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';

/** The envelope every stored record carries besides its module's fields. */
export const ENVELOPE_FIELDS: readonly string[] = [
  'id',
  'op_uuid',
  'version_enregistrement',
  'cree_le',
  'modifie_le',
  'est_exemple',
  'est_formation',
];

/** Longest text a field may hold, in characters. */
export const MAX_TEXT_LENGTH = 10_000;

export type PlainValue = string | number | boolean | null;

/** Characters as a person counts them (an emoji is one), as the network server counts them too. */
function characterCount(text: string): number {
  // A text of at most the limit in UTF-16 units holds at most that many characters.
  if (text.length <= MAX_TEXT_LENGTH) return text.length;
  return Array.from(text).length;
}

/** A text, a finite number, a boolean or null. */
export function isPlainValue(value: unknown): value is PlainValue {
  return (
    value === null ||
    typeof value === 'string' ||
    typeof value === 'boolean' ||
    (typeof value === 'number' && Number.isFinite(value))
  );
}

const namesByTable = new Map<string, ReadonlySet<string>>();

/** Field names a record of this module store may carry: its fields and the envelope. */
export function recordFieldNames(table: string): ReadonlySet<string> {
  let names = namesByTable.get(table);
  if (!names) {
    names = new Set([...ENVELOPE_FIELDS, ...moduleByTable(table).champs.map((c) => c.cle)]);
    namesByTable.set(table, names);
  }
  return names;
}

export type ShapeVerdict =
  { ok: true; record: RecordValues & { id: string } } | { ok: false; message: string };

/** Checks a record received for a module store; the refusal says which field and why, in French. */
export function checkRecordShape(table: string, value: unknown): ShapeVerdict {
  if (!isModuleTable(table)) return { ok: false, message: `Module inconnu : ${table}.` };
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return { ok: false, message: "La fiche reçue n'est pas un objet." };
  }
  const record = value as RecordValues;
  if (typeof record.id !== 'string' || record.id === '') {
    return { ok: false, message: "La fiche reçue n'a pas d'identifiant." };
  }
  const names = recordFieldNames(table);
  for (const [key, field] of Object.entries(record)) {
    if (!names.has(key)) {
      return {
        ok: false,
        message: `Le champ « ${key} » n'existe pas dans le module ${moduleByTable(table).nom}.`,
      };
    }
    if (!isPlainValue(field)) {
      return {
        ok: false,
        message: `Le champ « ${key} » doit contenir un texte, un nombre, oui/non ou rien.`,
      };
    }
    if (typeof field === 'string' && characterCount(field) > MAX_TEXT_LENGTH) {
      return {
        ok: false,
        message: `Le champ « ${key} » dépasse ${MAX_TEXT_LENGTH.toLocaleString('fr-FR')} caractères.`,
      };
    }
  }
  return { ok: true, record: record as RecordValues & { id: string } };
}

/** True when `checkRecordShape` accepts the value. */
export function hasRecordShape(table: string, value: unknown): value is RecordValues & { id: string } {
  return checkRecordShape(table, value).ok;
}

/**
 * A value as a plain value: plain values unchanged, anything else as its JSON text (or an empty
 * text when it has none). Records stored by an earlier build may hold nested values; read this
 * way they show, sort, export and back up as text instead of breaking.
 */
export function plainValue(value: unknown): PlainValue {
  if (isPlainValue(value)) return value;
  if (value === undefined || typeof value === 'function' || typeof value === 'symbol') return '';
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

/** The record with every value made plain; the same object when nothing needed it. */
export function plainRecord<T extends RecordValues>(record: T): T {
  let copy: RecordValues | undefined;
  for (const [key, field] of Object.entries(record)) {
    if (isPlainValue(field)) continue;
    copy ??= { ...record };
    copy[key] = plainValue(field);
  }
  return (copy ?? record) as T;
}
