/** Layout of the record view: long fields on their own line, short ones paired two by two. */
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { displayValue } from '../core/values';

export interface SheetItem {
  field: FieldDefinition;
  texte: string;
  pleineLargeur: boolean;
}

const LONG_TEXT = 26;

export function sheetLayout(module: ModuleDefinition, record: RecordValues, currency: string): SheetItem[] {
  const items = module.champs.map((field) => {
    const texte = displayValue(field, record[field.cle], currency);
    return { field, texte, pleineLargeur: field.type === 'textarea' || texte.length > LONG_TEXT };
  });
  // Within each run of half-width fields, an odd last one would sit alone: it takes the row.
  let runStart = 0;
  for (let i = 0; i <= items.length; i++) {
    const item = items[i];
    if (item && !item.pleineLargeur) continue;
    const runLength = i - runStart;
    if (runLength % 2 === 1) (items[i - 1] as SheetItem).pleineLargeur = true;
    runStart = i + 1;
  }
  return items;
}
