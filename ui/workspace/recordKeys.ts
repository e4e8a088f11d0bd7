/** How a record is named to the user: its reference in titles and its display key in menus. */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';

const KEY_PROPERTIES = [
  'numero_evenement',
  'numero_contrat',
  'reference_versement',
  'reference_dossier',
  'immatriculation',
  'nom_complet',
  'designation',
  'libelle',
  'numero_dossier',
  'code_client',
  'code_produit',
  'reference_article',
  'numero',
];

function nonBlank(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  const text = String(value).trim();
  return text === '' ? undefined : text;
}

/** The name of a record in the row action sheet and its confirmations. */
export function recordDisplayKey(module: ModuleDefinition, record: RecordValues): string {
  for (const key of KEY_PROPERTIES) {
    const value = nonBlank(record[key]);
    if (value !== undefined) return value;
  }
  for (const field of module.champs) {
    if (!/^(?:numero|reference|code)/.test(field.cle)) continue;
    const value = nonBlank(record[field.cle]);
    if (value !== undefined) return value;
  }
  return String(record.id ?? '');
}

/** The record's reference: its first column's value, else the start of its identifier. */
export function recordReference(module: ModuleDefinition, record: RecordValues): string {
  return nonBlank(record[module.colonnes[0]]) ?? String(record.id ?? '').slice(0, 8);
}

/** The first column's value, else the identifier (names of the row check boxes). */
export function firstColumnOrId(module: ModuleDefinition, record: RecordValues): string {
  return nonBlank(record[module.colonnes[0]]) ?? String(record.id ?? '');
}
