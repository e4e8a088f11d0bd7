/**
 * CSV export and import of a module, as the module screen runs them. The screen supplies how a
 * record is saved (local store, LAN host, training) and whether the user may write.
 */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { buildCsv, csvFileName, csvReader } from './csv';
import { saveFile, textToBase64, type SaveOutcome } from './saveFile';

export const CSV_MEDIA_TYPE = 'text/csv;charset=utf-8';

const UNREADABLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

/** Exports the listed records; the message is what the module screen shows. */
export async function exportCsv(
  module: ModuleDefinition,
  records: readonly RecordValues[],
  now: Date = new Date(),
): Promise<SaveOutcome> {
  const outcome = await saveFile(
    csvFileName(module.id, now),
    CSV_MEDIA_TYPE,
    textToBase64(buildCsv(module, records)),
  );
  if (!outcome.ok) return outcome;
  return { ...outcome, message: `${records.length} ligne(s) CSV exportée(s). ${outcome.message}` };
}

export interface CsvImportOptions {
  /** Whether the user's role may write records. */
  peutEcrire: boolean;
  /** Saves one new record; resolves true when it was saved. A rejection stops the import. */
  save: (values: RecordValues) => Promise<boolean>;
  /** Called after each line, so that a long import can show how far it is. */
  onProgress?: (done: number, total: number) => void;
  now?: () => Date;
}

export interface CsvImportResult {
  ok: boolean;
  /** Records saved, including those saved before an error. */
  importes: number;
  message: string;
}

/**
 * Imports a picked file. The file must be UTF-8: a file in another encoding is refused rather
 * than imported with mangled accents.
 */
export async function importCsv(
  module: ModuleDefinition,
  file: Blob,
  options: CsvImportOptions,
): Promise<CsvImportResult> {
  if (!options.peutEcrire) return { ok: false, importes: 0, message: 'Rôle Lecteur : import CSV refusé.' };
  let importes = 0;
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer());
    const reader = csvReader(module, text, options.now);
    if (!reader) {
      return { ok: false, importes: 0, message: 'Le fichier CSV ne contient aucune donnée à importer.' };
    }
    const total = reader.lignes.length;
    for (let i = 0; i < total; i++) {
      if (await options.save(reader.record(reader.lignes[i] ?? ''))) importes++;
      options.onProgress?.(i + 1, total);
    }
  } catch {
    return { ok: false, importes, message: UNREADABLE };
  }
  return { ok: true, importes, message: `${importes} ligne(s) importée(s) depuis le fichier CSV.` };
}
