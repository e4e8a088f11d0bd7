/**
 * The CSV file of a module: semicolon-separated, UTF-8 with a byte order mark, one heading line
 * of field labels, then the stored values without display formatting. The reader is lenient
 * (comma separator, headings by key or label in any case) and is line-based: a quoted line break
 * cuts the record, which the format accepts as its limit.
 */
import { autoValue } from '../core/catalogue/automatic';
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { numberOrZero } from '../core/values';

const BOM = '\uFEFF';
const NEEDS_QUOTES = /[;"\r\n]/;

/** One field as written: quoted, inner quotes doubled, when it holds a separator, quote or line break. */
export function csvField(text: string): string {
  return NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** A stored value as CSV text: numbers in their shortest form with a decimal point, missing as empty. */
export function csvValue(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  return String(value);
}

// A spreadsheet runs a cell beginning with one of = + - @ as a formula; a leading apostrophe makes
// it text. Texts that already begin with apostrophes before such a sign get one more, so that
// removing exactly one at import gives every text back unchanged.
const FORMULA_LIKE = /^'*[=+\-@]/;
const NEUTRALISED = /^'+[=+\-@]/;

function isNumeric(field: FieldDefinition): boolean {
  return field.type === 'entier' || field.type === 'decimal' || field.type === 'montant';
}

/** A text cell as exported: a formula-like text gets the neutralising apostrophe. */
export function csvText(text: string): string {
  return FORMULA_LIKE.test(text) ? `'${text}` : text;
}

/** The text of an imported text cell: the apostrophe added at export removed. */
export function csvTextRead(text: string): string {
  return NEUTRALISED.test(text) ? text.slice(1) : text;
}

/** The whole CSV text of records of a module, byte order mark included. */
export function buildCsv(module: ModuleDefinition, records: readonly RecordValues[]): string {
  const lines = [module.champs.map((field) => csvField(field.libelle)).join(';')];
  for (const record of records) {
    lines.push(
      module.champs
        .map((field) => {
          const value = record[field.cle];
          const text = csvValue(value);
          return csvField(typeof value === 'string' && !isNumeric(field) ? csvText(text) : text);
        })
        .join(';'),
    );
  }
  return BOM + lines.join('\r\n');
}

/** "module1-20-11-2026.csv" */
export function csvFileName(moduleId: string, now: Date = new Date()): string {
  const dd = String(now.getDate()).padStart(2, '0');
  const mm = String(now.getMonth() + 1).padStart(2, '0');
  return `${moduleId}-${dd}-${mm}-${now.getFullYear()}.csv`;
}

/** Splits one line into trimmed fields; a double quote opens quotes wherever it stands. */
export function splitCsvLine(line: string, separator: string): string[] {
  const fields: string[] = [];
  let current = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (quoted) {
      if (ch === '"') {
        if (line[i + 1] === '"') {
          current += '"';
          i++;
        } else quoted = false;
      } else current += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === separator) {
      fields.push(current.trim());
      current = '';
    } else current += ch;
  }
  fields.push(current.trim());
  return fields;
}

/** Non-blank lines of a CSV text, without the byte order mark. */
export function csvLines(text: string): string[] {
  return numberedCsvLines(text).map(([line]) => line);
}

/** Non-blank lines with their line number in the file (from 1). */
function numberedCsvLines(text: string): [string, number][] {
  const body = text.startsWith(BOM) ? text.slice(1) : text;
  const numbered: [string, number][] = [];
  body.split(/\r?\n/).forEach((line, i) => {
    if (line.trim() !== '') numbered.push([line, i + 1]);
  });
  return numbered;
}

/** Reads a typed number the way the import does: blanks out, first comma as the point; 0 when unreadable. */
export function csvNumber(text: string): number {
  const cleaned = text.replace(/\s/g, '').replace(',', '.');
  return numberOrZero(cleaned);
}

export interface CsvReader {
  /** Data lines still to turn into records. */
  lignes: string[];
  /** Line number in the file (from 1) of each data line. */
  numeros: number[];
  /** Builds the record of one data line. */
  record(line: string): RecordValues;
}

/**
 * Prepares the import of a CSV text: the separator and the heading-to-field map. Null when the
 * text has no data line.
 */
export function csvReader(
  module: ModuleDefinition,
  text: string,
  now: () => Date = () => new Date(),
): CsvReader | null {
  const numbered = numberedCsvLines(text);
  const lines = numbered.map(([line]) => line);
  const first = lines[0];
  if (first === undefined || lines.length < 2) return null;
  const separator = first.includes(';') ? ';' : ',';
  const mapping = splitCsvLine(first, separator).map((heading) => {
    const wanted = heading.toLowerCase();
    return module.champs.find((f) => f.cle.toLowerCase() === wanted || f.libelle.toLowerCase() === wanted);
  });
  return {
    lignes: lines.slice(1),
    numeros: numbered.slice(1).map(([, n]) => n),
    record(line) {
      const values = splitCsvLine(line, separator);
      const record: RecordValues = { est_exemple: false };
      mapping.forEach((field, position) => {
        if (!field || position >= values.length) return;
        const text = values[position] ?? '';
        record[field.cle] = isNumeric(field) ? csvNumber(text) : csvTextRead(text);
      });
      for (const field of module.champs) {
        if (field.type === 'calcule' && field.calcule) {
          record[field.cle] = field.calcule(record);
        } else if (field.auto) {
          const current = record[field.cle];
          if (current === undefined || current === null || current === '')
            record[field.cle] = autoValue(field.auto, now());
        }
      }
      return record;
    },
  };
}
