/**
 * The digest's chunks: what a list row keeps of a record, the rows one chunk holds with how each
 * record's search text is made again from its row, and a chunk deflated for a base. The search
 * texts themselves are not stored: they repeat the rows' values, which are folded again as the
 * rows are read.
 */
import type { ModuleDefinition, RecordValues } from '../catalogue/types';
import { isTrainingRecord } from '../trainingSpace';
import { foldedPiece, recordOrder, recordSearchText, type SortCriteria } from './listOrder';
import { plainRecord } from './recordShape';

/** A record as its list needs it: a plain object with a subset of the record's values. */
export type DigestRow = RecordValues & { id: string };

export type DigestSpace = 'reel' | 'formation';

/**
 * How a record's search text is made again from its row: per value of the record, in the record's
 * order, the position of a row value whose folded text it is (`number`), or the folded text itself
 * (`string`, for the values the row does not keep). A record whose text the pieces would not give
 * exactly keeps its whole text (a plain `string`).
 */
export type TextPlan = readonly (number | string)[] | string;

/** A plan as a chunk holds it: a piece written `[k]` is the k-th of the chunk's shared texts. */
type WrittenPlan = readonly (number | string | readonly [number])[] | string;

/** A record's row, its search text and how the text is made again from the row. */
export interface DigestItem {
  row: DigestRow;
  text: string;
  /** The plan, whose `[k]` pieces are the k-th of `valeurs` when it was read from a chunk. */
  plan: TextPlan | WrittenPlan;
  valeurs?: readonly string[];
}

export interface DigestChunk {
  /** The keys of the rows, one list per distinct set of keys (a row names its list by position). */
  formes: string[][];
  /**
   * Texts the chunk's rows and plans hold more than once (statuses, places, names), each read once
   * and shared: a value or a plan's piece written `[k]` is the k-th of them.
   */
  valeurs: string[];
  /** JSON text of the rows put, in order: each `[form, plan, ...values in the form's order]`. */
  fiches: string;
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

/**
 * The bytes as a stream made in the page: a blob's stream would send them to the engine's blob
 * store and read them back, which cost more than inflating them.
 */
function streamOf(bytes: BufferSource): ReadableStream<BufferSource> {
  return new ReadableStream({
    start(controller) {
      controller.enqueue(bytes);
      controller.close();
    },
  });
}

export async function deflate(chunk: DigestChunk): Promise<PackedChunk> {
  // JSON escapes line breaks inside texts: the first one ends the head.
  const head = JSON.stringify([chunk.formes, chunk.supprimes, chunk.valeurs]);
  const bytes = new TextEncoder().encode(`${head}\n${chunk.fiches}`);
  const stream = streamOf(bytes).pipeThrough(new CompressionStream('deflate-raw'));
  return { paquet: new Uint8Array(await new Response(stream).arrayBuffer()) };
}

/** The chunk a packed entry holds, or null when it cannot be read back. */
export async function inflate(packed: PackedChunk): Promise<DigestChunk | null> {
  try {
    const stream = streamOf(packed.paquet).pipeThrough(new DecompressionStream('deflate-raw'));
    const text = await new Response(stream).text();
    const cut = text.indexOf('\n');
    const [formes, supprimes, valeurs] = JSON.parse(text.slice(0, cut)) as [string[][], string[], string[]];
    const chunk: DigestChunk = { formes, valeurs, fiches: text.slice(cut + 1), supprimes };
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
    Array.isArray(c.formes) &&
    c.formes.every((form) => Array.isArray(form) && form.every((key) => typeof key === 'string')) &&
    Array.isArray(c.valeurs) &&
    c.valeurs.every((value) => typeof value === 'string') &&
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

/** Whether a row value reads back from JSON as the same value, with the same text. */
function keepsThroughJson(value: unknown): boolean {
  return (
    typeof value === 'string' ||
    typeof value === 'boolean' ||
    value === null ||
    (typeof value === 'number' && Number.isFinite(value))
  );
}

/** The keys of a row whose values JSON keeps (it drops undefined ones from an object). */
function formOf(row: RecordValues): string[] {
  const form: string[] = [];
  for (const key of Object.keys(row)) {
    const value = row[key];
    if (value !== undefined && typeof value !== 'function' && typeof value !== 'symbol') form.push(key);
  }
  return form;
}

/** `foldedPiece` of a value read back from JSON, without folding numbers and booleans. */
function pieceOf(value: unknown): string {
  if (typeof value === 'number') return String(value);
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  return foldedPiece(value);
}

/** A search text made again from its plan and the row's values (from `offset` in `values`). */
function composeText(plan: readonly (number | string)[], values: readonly unknown[], offset: number): string {
  // Joined at once: one flat text per record, not a chain of pieces for the engine to keep.
  const pieces = new Array<string>(plan.length);
  for (let i = 0; i < plan.length; i++) {
    const step = plan[i];
    pieces[i] = typeof step === 'number' ? pieceOf(values[step + offset]) : (step ?? '');
  }
  return pieces.join(' ').trim();
}

/** How the search text of `record` is made again from `row`, checked against the text itself. */
function planOf(record: RecordValues, row: RecordValues, text: string): TextPlan {
  const form = formOf(row);
  const positions = new Map<string, number>();
  form.forEach((key, i) => positions.set(key, i));
  const plan: (number | string)[] = [];
  for (const key of Object.keys(record)) {
    const value = record[key];
    const at = positions.get(key);
    plan.push(at !== undefined && row[key] === value && keepsThroughJson(value) ? at : foldedPiece(value));
  }
  return composeText(
    plan,
    form.map((key) => row[key]),
    0,
  ) === text
    ? plan
    : text;
}

/** A record's digest row and search text, as the register would see the record (made plain). */
export function digestOf(module: ModuleDefinition, stored: RecordValues): DigestItem {
  const record = plainRecord(stored);
  const row: RecordValues = {};
  for (const key of rowFields(module)) if (key in record) row[key] = record[key];
  row.id = String(record.id);
  const text = recordSearchText(record);
  return { row: row as DigestRow, text, plan: planOf(record, row, text) };
}

/** The list's default sort: the module's default column and direction. */
export function defaultCriteria(module: ModuleDefinition): SortCriteria {
  return { triColonne: module.triDefaut.colonne, triSens: module.triDefaut.sens };
}

export function defaultOrder(module: ModuleDefinition): (a: RecordValues, b: RecordValues) => number {
  return recordOrder(module, defaultCriteria(module));
}

export function spaceOf(row: RecordValues): DigestSpace {
  return isTrainingRecord(row) ? 'formation' : 'reel';
}

/** The state of a register as the digest tells it: rows by identifier with their search texts. */
export type DigestState = Map<string, DigestItem>;

/**
 * Applies a chunk's deletions, then its rows, and answers how many rows it held; throws when the
 * chunk's rows are not readable.
 */
export function applyChunk(state: DigestState, chunk: DigestChunk): number {
  for (const id of chunk.supprimes) state.delete(id);
  const shared = chunk.valeurs;
  // Each shared text is folded once for the whole chunk.
  const foldedShared = new Array<string | undefined>(shared.length);
  const sharedText = (ref: readonly unknown[]): string => {
    const text = shared[ref[0] as number];
    if (typeof text !== 'string') throw new Error('valeur partagée absente');
    return text;
  };
  const pieces: string[] = [];
  const lines = JSON.parse(chunk.fiches) as unknown[][];
  for (const line of lines) {
    const form = chunk.formes[line[0] as number];
    const plan = line[1] as WrittenPlan;
    if (!form || (typeof plan !== 'string' && !Array.isArray(plan))) throw new Error('ligne illisible');
    const row: RecordValues = {};
    for (let i = 0; i < form.length; i++) {
      const value = line[i + 2];
      row[form[i] as string] = Array.isArray(value) ? sharedText(value) : value;
    }
    let text: string;
    if (typeof plan === 'string') {
      text = plan;
    } else {
      pieces.length = plan.length;
      for (let j = 0; j < plan.length; j++) {
        const step = plan[j];
        if (typeof step === 'string') {
          pieces[j] = step;
        } else if (typeof step === 'number') {
          const value = line[step + 2];
          if (Array.isArray(value)) {
            const k = value[0] as number;
            pieces[j] = foldedShared[k] ??= foldedPiece(sharedText(value));
          } else {
            pieces[j] = pieceOf(value);
          }
        } else {
          // A piece the record alone holds, folded when it was written.
          pieces[j] = sharedText(step as readonly unknown[]);
        }
      }
      text = pieces.join(' ').trim();
    }
    state.set(String(row.id), { row: row as DigestRow, text, plan, valeurs: shared });
  }
  return lines.length;
}

export function packChunk(items: readonly DigestItem[], deleted: readonly string[]): DigestChunk {
  const forms = items.map((item) => formOf(item.row));
  // Texts met more than once are written once; short ones cost less written in full.
  const seen = new Map<string, number>();
  const meet = (value: unknown) => {
    if (typeof value === 'string' && value.length >= 4) seen.set(value, (seen.get(value) ?? 0) + 1);
  };
  const plans = items.map(({ plan, valeurs }) =>
    typeof plan === 'string'
      ? plan
      : plan.map((step) => (typeof step === 'object' ? (valeurs?.[step[0]] ?? '') : step)),
  );
  items.forEach(({ row }, i) => {
    for (const key of forms[i] ?? []) meet(row[key]);
    const plan = plans[i];
    if (typeof plan !== 'string') plan?.forEach(meet);
  });
  const valeurs: string[] = [];
  const shared = new Map<string, number>();
  for (const [text, times] of seen) {
    if (times < 2) continue;
    shared.set(text, valeurs.length);
    valeurs.push(text);
  }
  const write = (value: unknown): unknown => {
    const at = typeof value === 'string' ? shared.get(value) : undefined;
    return at === undefined ? value : [at];
  };
  const formes: string[][] = [];
  const named = new Map<string, number>();
  const lines: unknown[][] = [];
  items.forEach(({ row }, i) => {
    const form = forms[i] ?? [];
    const plan = plans[i] ?? '';
    const name = form.join('\u0000');
    let at = named.get(name);
    if (at === undefined) {
      at = formes.length;
      formes.push(form);
      named.set(name, at);
    }
    const line: unknown[] = [at, typeof plan === 'string' ? plan : plan.map(write)];
    for (const key of form) line.push(write(row[key]));
    lines.push(line);
  });
  return { formes, valeurs, fiches: JSON.stringify(lines), supprimes: [...deleted] };
}
