/**
 * CSV export and import of a module, as the module screen runs them. The screen supplies how a
 * record is saved (local store, LAN host, training) and whether the user may write.
 */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { checkRecordShape } from '../core/store/recordShape';
import { buildCsv, csvFileName, csvReader, type CsvReader } from './csv';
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

/**
 * Lines written per transaction when the records can be saved together. Each transaction waits
 * for the disk and each batch makes the open register place its records again, so a long import
 * spends seconds on them when batches are small; a batch of this size takes a few seconds in the
 * slowest engine, so that the progress line still moves.
 */
export const IMPORT_BATCH = 10_000;

export interface CsvImportOptions {
  /** Whether the user's role may write records. */
  peutEcrire: boolean;
  /** Saves one new record; resolves true when it was saved. A rejection stops the import. */
  save: (values: RecordValues) => Promise<boolean>;
  /**
   * Saves records together, all or none. Where given, lines are saved by batches, each line with
   * its own version and journal entry, in file order.
   */
  saveBatch?: (list: RecordValues[]) => Promise<{ ok: boolean; message?: string }>;
  /** Called as lines are saved, so that a long import can show how far it is. */
  onProgress?: (done: number, total: number) => void;
  now?: () => Date;
}

export interface CsvImportResult {
  ok: boolean;
  /** Records saved, including those saved before an error. */
  importes: number;
  message: string;
  /** Line of the file at which the import stopped, when it did. */
  arretLigne?: number;
}

type SaveBatch = NonNullable<CsvImportOptions['saveBatch']>;

/**
 * Saves the lines of a refused batch up to the line that is refused, by halves so that the lines
 * before it take a few transactions rather than one each. `saved` is called after each part that
 * went through. Answers the reason of the refusal, or `null` when every line went through after all.
 */
async function saveUntilRefused(
  list: RecordValues[],
  reason: string | undefined,
  saveBatch: SaveBatch,
  saved: (count: number) => void,
): Promise<{ reason: string | undefined } | null> {
  if (list.length <= 1) return { reason };
  const half = Math.ceil(list.length / 2);
  for (const part of [list.slice(0, half), list.slice(half)]) {
    const outcome = await saveBatch(part);
    if (!outcome.ok) return saveUntilRefused(part, outcome.message ?? reason, saveBatch, saved);
    saved(part.length);
  }
  return null;
}

/**
 * Why a line's record would not be accepted as stored, or undefined. The record's identifier is
 * drawn when it is saved; a stand-in takes its place for the check.
 */
function shapeRefusal(module: ModuleDefinition, record: RecordValues): string | undefined {
  const verdict = checkRecordShape(module.table, { ...record, id: 'nouvelle-fiche' });
  return verdict.ok ? undefined : verdict.message;
}

function stoppedAt(importes: number, line: number, reason: string | undefined): CsvImportResult {
  const why = reason ? reason.replace(/[.\s]+$/, '') : "l'enregistrement sur cet appareil a échoué";
  return {
    ok: false,
    importes,
    arretLigne: line,
    message:
      `Import CSV arrêté à la ligne ${line} (${why}). ${importes} ligne(s) importée(s) avant elle ` +
      "restent enregistrées : retirez-les du fichier avant de l'importer à nouveau.",
  };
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
  let reader: CsvReader | null;
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer());
    reader = csvReader(module, text, options.now);
  } catch {
    return { ok: false, importes: 0, message: UNREADABLE };
  }
  if (!reader) {
    return { ok: false, importes: 0, message: 'Le fichier CSV ne contient aucune donnée à importer.' };
  }
  const csv = reader;
  const total = csv.lignes.length;
  const lineOf = (i: number) => csv.numeros[i] ?? i + 2;
  let importes = 0;
  /** Index of the first line not saved yet. */
  let at = 0;
  const { saveBatch } = options;
  try {
    if (saveBatch) {
      const advance = (count: number) => {
        importes += count;
        at += count;
      };
      while (at < total) {
        const records: RecordValues[] = [];
        let refusal: string | undefined;
        for (const line of csv.lignes.slice(at, at + IMPORT_BATCH)) {
          const record = csv.record(line);
          refusal = shapeRefusal(module, record);
          if (refusal) break;
          records.push(record);
        }
        // The lines before a refused one are saved, as they would be one by one.
        if (records.length > 0) {
          const outcome = await saveBatch(records);
          if (outcome.ok) {
            advance(records.length);
          } else {
            // The batch was written as a whole or not at all: find the line that fails, saving
            // the ones before it, so that the message can name it.
            const refused = await saveUntilRefused(records, outcome.message, saveBatch, advance);
            if (refused) return stoppedAt(importes, lineOf(at), refused.reason);
          }
        }
        if (refusal) return stoppedAt(importes, lineOf(at), refusal);
        options.onProgress?.(importes, total);
      }
    } else {
      for (; at < total; at++) {
        const record = csv.record(csv.lignes[at] ?? '');
        const refusal = shapeRefusal(module, record);
        if (refusal) return stoppedAt(importes, lineOf(at), refusal);
        if (await options.save(record)) importes++;
        options.onProgress?.(at + 1, total);
      }
    }
  } catch (error) {
    return stoppedAt(importes, lineOf(at), error instanceof Error ? error.message : undefined);
  }
  return { ok: true, importes, message: `${importes} ligne(s) importée(s) depuis le fichier CSV.` };
}
