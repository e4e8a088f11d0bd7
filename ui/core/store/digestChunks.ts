/**
 * The digest's chunks: what a list row keeps of a record, the rows and search texts one chunk
 * holds, and a chunk deflated for a base.
 */
import type { ModuleDefinition, RecordValues } from '../catalogue/types';
import { isTrainingRecord } from '../trainingSpace';
import { recordOrder, recordSearchText } from './listOrder';
import { plainRecord } from './recordShape';

/** A record as its list needs it: a plain object with a subset of the record's values. */
export type DigestRow = RecordValues & { id: string };

export type DigestSpace = 'reel' | 'formation';

export interface DigestChunk {
  /** JSON text of the rows put, in order. */
  fiches: string;
  /** Their search texts, one after the other, and their lengths. */
  textes: string;
  longueurs: number[];
  /** Identifiers deleted (before the rows of this chunk apply). */
  supprimes: string[];
}

/** A chunk deflated: its lengths and deletions as a JSON line, then its rows' text and its texts. */
export interface PackedChunk {
  paquet: Uint8Array<ArrayBuffer>;
}

export function isPacked(value: unknown): value is PackedChunk {
  return (
    typeof value === 'object' &&
    value !== null &&
    (value as Partial<PackedChunk>).paquet instanceof Uint8Array
  );
}

/** Whether this engine deflates (every engine the application targets does; a test runner may not). */
export function canDeflate(): boolean {
  return typeof CompressionStream === 'function' && typeof DecompressionStream === 'function';
}

export async function deflate(chunk: DigestChunk): Promise<PackedChunk> {
  const head = JSON.stringify([chunk.longueurs, chunk.supprimes, chunk.fiches.length]);
  const stream = new Blob([`${head}\n${chunk.fiches}${chunk.textes}`])
    .stream()
    .pipeThrough(new CompressionStream('deflate-raw'));
  return { paquet: new Uint8Array(await new Response(stream).arrayBuffer()) };
}

/** The chunk a packed entry holds, or null when it cannot be read back. */
export async function inflate(packed: PackedChunk): Promise<DigestChunk | null> {
  try {
    const stream = new Blob([packed.paquet]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const text = await new Response(stream).text();
    const cut = text.indexOf('\n');
    const [longueurs, supprimes, length] = JSON.parse(text.slice(0, cut)) as [number[], string[], number];
    const chunk: DigestChunk = {
      fiches: text.slice(cut + 1, cut + 1 + length),
      textes: text.slice(cut + 1 + length),
      longueurs,
      supprimes,
    };
    return isChunk(chunk) ? chunk : null;
  } catch {
    return null;
  }
}

export function isChunk(value: unknown): value is DigestChunk {
  if (typeof value !== 'object' || value === null) return false;
  const c = value as Partial<DigestChunk>;
  return (
    typeof c.fiches === 'string' &&
    typeof c.textes === 'string' &&
    Array.isArray(c.longueurs) &&
    Array.isArray(c.supprimes)
  );
}

const fieldsByModule = new Map<string, readonly string[]>();

/**
 * The values a list row keeps besides the envelope: the columns (shown and sortable), the default
 * sort column and every field that is not free text, which is all the key figures read.
 */
export function rowFields(module: ModuleDefinition): readonly string[] {
  let fields = fieldsByModule.get(module.id);
  if (!fields) {
    const kept = new Set<string>([...module.colonnes, module.triDefaut.colonne]);
    for (const field of module.champs)
      if (field.type !== 'texte' && field.type !== 'textarea') kept.add(field.cle);
    fields = ['id', 'modifie_le', 'est_exemple', 'est_formation', ...kept];
    fieldsByModule.set(module.id, fields);
  }
  return fields;
}

/** A record's digest row and search text, as the register would see the record (made plain). */
export function digestOf(module: ModuleDefinition, stored: RecordValues): { row: DigestRow; text: string } {
  const record = plainRecord(stored);
  const row: RecordValues = {};
  for (const key of rowFields(module)) if (key in record) row[key] = record[key];
  row.id = String(record.id);
  return { row: row as DigestRow, text: recordSearchText(record) };
}

export function defaultOrder(module: ModuleDefinition): (a: RecordValues, b: RecordValues) => number {
  return recordOrder(module, { triColonne: module.triDefaut.colonne, triSens: module.triDefaut.sens });
}

export function spaceOf(row: RecordValues): DigestSpace {
  return isTrainingRecord(row) ? 'formation' : 'reel';
}

/** The state of a register as the digest tells it: rows by identifier with their search texts. */
export type DigestState = Map<string, { row: DigestRow; text: string }>;

export function applyChunk(state: DigestState, chunk: DigestChunk): void {
  for (const id of chunk.supprimes) state.delete(id);
  const rows = JSON.parse(chunk.fiches) as DigestRow[];
  let at = 0;
  rows.forEach((row, i) => {
    const length = chunk.longueurs[i] ?? 0;
    state.set(row.id, { row, text: chunk.textes.slice(at, at + length) });
    at += length;
  });
}

export function packChunk(
  items: readonly { row: DigestRow; text: string }[],
  deleted: readonly string[],
): DigestChunk {
  return {
    fiches: JSON.stringify(items.map((i) => i.row)),
    textes: items.map((i) => i.text).join(''),
    longueurs: items.map((i) => i.text.length),
    supprimes: [...deleted],
  };
}
