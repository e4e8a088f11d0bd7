/**
 * The encrypted backup file: PBKDF2-HMAC-SHA-256 derives an AES-256 key from the passphrase, and
 * AES-GCM seals the compact JSON of the content. The file is a two-space indented JSON object whose
 * salt, IV and ciphertext are arrays with one byte per element, so every byte stands on its own
 * line. That format is fixed: files written by one installation must be restored by another.
 */
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { Structure } from '../core/structure';

export const BACKUP_ITERATIONS = 600_000;

/**
 * The largest iteration count a file may ask for. The count comes from outside: a crafted file
 * with billions of iterations would keep the key derivation busy for hours. Ten times what this
 * system writes leaves room for a later, stronger setting and stays a few seconds on a modest laptop.
 */
export const MAX_BACKUP_ITERATIONS = 6_000_000;

export const SHORT_BACKUP_PASSPHRASE = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';
export const BACKUP_PASSPHRASE_MIN = 6;

export interface BackupFile {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

/** The same file with its byte arrays kept as typed arrays (no 30-million-element JS array). */
export interface SealedBackup {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

/**
 * Failure to read, open or restore a backup file. Every cause before the content is decrypted
 * ends as the one passphrase sentence; after it, the content or the store is named.
 */
export class BackupError extends Error {
  constructor(
    readonly code:
      'phrase_courte' | 'fichier_invalide' | 'iterations' | 'dechiffrement' | 'contenu' | 'enregistrement',
    message: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
    this.name = 'BackupError';
  }
}

/** The decrypted content: identity, export instant and one array of records per module table. */
export type BackupContent = Record<string, unknown> & {
  application: string;
  exporte_le: string;
  structure: Structure | Record<string, unknown>;
};

/** Counted in UTF-16 code units, so a character outside the BMP counts as two. */
export function passphraseLongEnough(passphrase: string): boolean {
  return passphrase.length >= BACKUP_PASSPHRASE_MIN;
}

/** The backup content: application, instant, identity, then each module's records in catalogue order. */
export function backupContent(
  structure: Structure,
  records: Readonly<Record<string, readonly unknown[]>>,
  now: Date,
): BackupContent {
  const content: BackupContent = {
    application: APPLICATION.identifiantPaquet,
    exporte_le: now.toISOString(),
    structure,
  };
  for (const m of CATALOGUE) content[m.table] = records[m.table] ?? [];
  return content;
}

/** The file name: "ong-sauvegarde-" + milliseconds since 1970 + ".talvek.json". */
export function backupFileName(now: Date): string {
  return `${APPLICATION.codeCourt.toLowerCase()}-sauvegarde-${now.getTime()}.talvek.json`;
}

async function deriveKey(passphrase: string, salt: Uint8Array, iterations: number): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey(
    'raw',
    new TextEncoder().encode(passphrase),
    'PBKDF2',
    false,
    ['deriveKey'],
  );
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as Uint8Array<ArrayBuffer>, iterations },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/**
 * Encrypts the content with a fresh salt and IV. Refuses a passphrase shorter than 6 characters.
 */
export async function encryptBackup(
  content: unknown,
  passphrase: string,
  iterations: number = BACKUP_ITERATIONS,
): Promise<SealedBackup> {
  if (!passphraseLongEnough(passphrase)) throw new BackupError('phrase_courte', SHORT_BACKUP_PASSPHRASE);
  return encryptBackupBytes(new TextEncoder().encode(JSON.stringify(content)), passphrase, iterations);
}

/** Encrypts a content already written as compact JSON bytes (`backupContentBytes`). */
export async function encryptBackupBytes(
  plain: Uint8Array,
  passphrase: string,
  iterations: number = BACKUP_ITERATIONS,
): Promise<SealedBackup> {
  if (!passphraseLongEnough(passphrase)) throw new BackupError('phrase_courte', SHORT_BACKUP_PASSPHRASE);
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await deriveKey(passphrase, sel, iterations);
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain as Uint8Array<ArrayBuffer>);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations,
    sel,
    iv,
    donnees: new Uint8Array(sealed),
  };
}

/** UTF-8 text gathered in blocks, joined once at the end: no doubling copies of a growing buffer. */
class Utf8Blocks {
  private readonly blocks: Uint8Array[] = [];
  private block = new Uint8Array(0);
  private at = 0;
  private size = 0;
  private readonly encoder = new TextEncoder();

  add(text: string): void {
    let rest = text;
    for (;;) {
      const { read, written } = this.encoder.encodeInto(rest, this.block.subarray(this.at));
      this.at += written;
      this.size += written;
      if (read === rest.length) return;
      rest = rest.slice(read);
      this.blocks.push(this.block.subarray(0, this.at));
      this.block = new Uint8Array(Math.max(1 << 20, rest.length * 3));
      this.at = 0;
    }
  }

  join(): Uint8Array {
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const block of [...this.blocks, this.block.subarray(0, this.at)]) {
      out.set(block, at);
      at += block.length;
    }
    return out;
  }
}

/** Records turned into JSON text between two pauses. */
const RECORD_BATCH = 2000;

/**
 * The content's compact JSON as UTF-8, exactly `JSON.stringify(backupContent(...))`, written one
 * module at a time: only one module's records are held at once, never the whole register, and
 * the JSON is never one text of the register's size.
 */
export async function backupContentBytes(
  structure: Structure,
  readModule: (table: string) => Promise<readonly unknown[]>,
  now: Date,
  pause?: () => Promise<void>,
): Promise<Uint8Array> {
  const out = new Utf8Blocks();
  out.add(
    `{"application":${JSON.stringify(APPLICATION.identifiantPaquet)},"exporte_le":${JSON.stringify(
      now.toISOString(),
    )},"structure":${JSON.stringify(structure)}`,
  );
  for (const m of CATALOGUE) {
    // Held for this module only: the next iteration lets them go.
    const records = await readModule(m.table);
    out.add(`,${JSON.stringify(m.table)}:[`);
    for (let from = 0; from < records.length; from += RECORD_BATCH) {
      const batch = records.slice(from, from + RECORD_BATCH).map((r) => JSON.stringify(r) ?? 'null');
      out.add((from > 0 ? ',' : '') + batch.join(','));
      if (pause) await pause();
    }
    out.add(']');
  }
  out.add('}');
  return out.join();
}

// "    123,\n": one line of a byte array, four spaces deep (an array inside the top-level object).
const LINE_LENGTH = Uint8Array.from({ length: 256 }, (_, b) => 4 + String(b).length + 2);
const SPACE = 0x20;
const ZERO = 0x30;
const COMMA = 0x2c;
const NEWLINE = 0x0a;

/** Bytes written between two pauses of a long file; about 15 ms of work. */
const SLICE = 1 << 21;

/** The smallest piece `writeBackupFile` hands over: room for the longest line and its separator. */
export const MIN_FILE_PIECE = 16;

/**
 * Writes the file as UTF-8 bytes, exactly `JSON.stringify(file, null, 2)`, and hands it to `sink`
 * in pieces of at most `pieceBytes` bytes, in order: the whole file never needs to exist at once
 * (a 30 MB ciphertext makes a file of nearly 300 MB). Each piece is a new array the sink may keep.
 */
export async function writeBackupFile(
  file: SealedBackup,
  pieceBytes: number,
  sink: (piece: Uint8Array) => Promise<void>,
): Promise<void> {
  const size = Math.max(MIN_FILE_PIECE, Math.floor(pieceBytes));
  // A byte's line and its separator take at most 10 bytes (",\n    255").
  const room = size - 10;
  let out = new Uint8Array(size);
  let at = 0;
  const flush = async () => {
    if (at === 0) return;
    const piece = out.subarray(0, at);
    out = new Uint8Array(size);
    at = 0;
    await sink(piece);
  };
  const put = async (text: string) => {
    for (let i = 0; i < text.length; i++) {
      if (at === size) await flush();
      out[at++] = text.charCodeAt(i);
    }
  };
  await put(
    `{\n  "version": ${JSON.stringify(file.version)},\n  "algorithme": ${JSON.stringify(file.algorithme)},\n` +
      `  "kdf": ${JSON.stringify(file.kdf)},\n  "iterations": ${JSON.stringify(file.iterations)},\n`,
  );
  const arrays: [string, Uint8Array][] = [
    ['sel', file.sel],
    ['iv', file.iv],
    ['donnees', file.donnees],
  ];
  for (const [index, [name, bytes]] of arrays.entries()) {
    if (bytes.length === 0) {
      await put(`  "${name}": []`);
    } else {
      await put(`  "${name}": [\n`);
      for (let i = 0; i < bytes.length; i++) {
        if (at > room) await flush();
        // The last element has no comma.
        if (i > 0) {
          out[at++] = COMMA;
          out[at++] = NEWLINE;
        }
        const b = bytes[i] as number;
        out[at] = SPACE;
        out[at + 1] = SPACE;
        out[at + 2] = SPACE;
        out[at + 3] = SPACE;
        at += 4;
        if (b >= 100) out[at++] = ZERO + ((b / 100) | 0);
        if (b >= 10) out[at++] = ZERO + (((b / 10) | 0) % 10);
        out[at++] = ZERO + (b % 10);
      }
      await put('\n  ]');
    }
    await put(index === arrays.length - 1 ? '\n}' : ',\n');
  }
  await flush();
}

/**
 * The file as UTF-8 bytes in one buffer, exactly `JSON.stringify(file, null, 2)`. `pause` runs
 * between slices, so a long file leaves the page responsive.
 */
export async function backupFileBytes(file: SealedBackup, pause?: () => Promise<void>): Promise<Uint8Array> {
  let size = 0;
  await writeBackupFile({ ...file, donnees: new Uint8Array(0) }, SLICE, async (piece) => {
    size += piece.length;
  });
  // "[]" becomes "[\n", the lines and "\n  ]": two bytes more, and the last line has no separator.
  if (file.donnees.length > 0) {
    size += 2;
    for (let i = 0; i < file.donnees.length; i++) size += LINE_LENGTH[file.donnees[i] as number] as number;
  }
  const out = new Uint8Array(size);
  let at = 0;
  await writeBackupFile(file, SLICE, async (piece) => {
    out.set(piece, at);
    at += piece.length;
    if (pause && at < size) await pause();
  });
  return out;
}

function toByteArray(value: unknown, name: string): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (!Array.isArray(value)) {
    throw new BackupError('fichier_invalide', `Le membre ${name} de la sauvegarde est absent.`);
  }
  const bytes = new Uint8Array(value.length);
  for (let i = 0; i < value.length; i++) {
    const b = value[i] as unknown;
    if (typeof b !== 'number' || !Number.isInteger(b) || b < 0 || b > 255) {
      throw new BackupError(
        'fichier_invalide',
        `Le membre ${name} de la sauvegarde contient une valeur invalide.`,
      );
    }
    bytes[i] = b;
  }
  return bytes;
}

/**
 * The iteration count of a file: 600 000 when missing or zero; refused when it is not a positive
 * whole number or above the ceiling, before any derivation starts.
 */
export function fileIterations(value: unknown): number {
  if (value === undefined || value === null || value === 0) return BACKUP_ITERATIONS;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 1 || value > MAX_BACKUP_ITERATIONS) {
    throw new BackupError('iterations', "Le nombre d'itérations de la sauvegarde est hors limites.");
  }
  return value;
}

/** Checks a parsed file object and keeps its byte arrays as typed arrays. */
export function readBackupFile(parsed: unknown): SealedBackup {
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new BackupError('fichier_invalide', "Le fichier n'est pas une sauvegarde.");
  }
  const file = parsed as Record<string, unknown>;
  const iterations = fileIterations(file.iterations);
  const sel = toByteArray(file.sel, 'sel');
  const iv = toByteArray(file.iv, 'iv');
  const donnees = toByteArray(file.donnees, 'donnees');
  if (iv.length === 0 || donnees.length < 16) {
    throw new BackupError('fichier_invalide', 'La sauvegarde est tronquée.');
  }
  return {
    version: Number(file.version),
    algorithme: String(file.algorithme),
    kdf: String(file.kdf),
    iterations,
    sel,
    iv,
    donnees,
  };
}

const DONNEES_KEY = '"donnees"';

/**
 * Reads the elements of a byte array written as JSON (integers 0 to 255 separated by commas and
 * JSON white space), fed as ASCII bytes slice by slice; `done` answers undefined when the slices
 * held anything else. The output grows as needed, so a large file costs about its ciphertext.
 */
class ByteArrayScan {
  private out: Uint8Array;
  private count = 0;
  private value = 0;
  private digits = 0;
  private wantValue = true;

  constructor(estimate: number) {
    this.out = new Uint8Array(Math.max(16, Math.ceil(estimate)));
  }

  /** Scans one slice; false when it holds anything but byte values, commas and JSON white space. */
  feed(chars: Uint8Array): boolean {
    // Every element takes at least two bytes but the last.
    const needed = this.count + (chars.length >> 1) + 2;
    if (needed > this.out.length) {
      const grown = new Uint8Array(Math.max(needed, this.out.length * 2));
      grown.set(this.out.subarray(0, this.count));
      this.out = grown;
    }
    const out = this.out;
    let { count, value, digits, wantValue } = this;
    for (let i = 0; i < chars.length; i++) {
      const c = chars[i] as number;
      const digit = c - 0x30;
      if (digit >= 0 && digit <= 9) {
        if (!wantValue || digits === 3 || (digits > 0 && value === 0)) return false;
        value = value * 10 + digit;
        digits++;
        continue;
      }
      if (digits > 0) {
        if (value > 255) return false;
        out[count++] = value;
        value = 0;
        digits = 0;
        wantValue = false;
      }
      if (c === COMMA) {
        if (wantValue) return false;
        wantValue = true;
      } else if (c !== SPACE && c !== NEWLINE && c !== 0x0d && c !== 0x09) {
        return false;
      }
    }
    Object.assign(this, { count, value, digits, wantValue });
    return true;
  }

  done(): Uint8Array | undefined {
    if (this.digits > 0) {
      if (this.value > 255) return undefined;
      this.out[this.count++] = this.value;
      this.wantValue = false;
    }
    // A trailing comma; a lone comma is caught while scanning.
    if (this.count > 0 && this.wantValue) return undefined;
    return this.count === this.out.length ? this.out : this.out.slice(0, this.count);
  }
}

/** A plain file spends about 7 to 9 bytes of text per byte of ciphertext. */
const TEXT_PER_BYTE = 7;

/**
 * Reads the byte array in text[from..to); undefined when it is anything else. The text is turned
 * into bytes slice by slice: scanning bytes is about twice as fast as reading characters.
 */
async function scanByteArray(
  text: string,
  from: number,
  to: number,
  pause?: () => Promise<void>,
): Promise<Uint8Array | undefined> {
  const scan = new ByteArrayScan((to - from) / TEXT_PER_BYTE);
  const encoder = new TextEncoder();
  // Three bytes at most per character: a slice with any non-ASCII character is refused anyway.
  const chars = new Uint8Array(SLICE * 3);
  for (let start = from; start < to; start += SLICE) {
    const end = Math.min(to, start + SLICE);
    const { written } = encoder.encodeInto(text.slice(start, end), chars);
    if (!scan.feed(chars.subarray(0, written))) return undefined;
    if (pause && end < to) await pause();
  }
  return scan.done();
}

/**
 * Parses the text of a backup file and checks it. The ciphertext array, hundreds of megabytes of
 * text in a large backup, is read by a scanner that pauses between slices; the rest goes through
 * the JSON parser. A file of any other shape than plain byte lines is parsed whole by the JSON
 * parser, so exactly the same files are accepted either way.
 */
export async function parseBackupText(text: string, pause?: () => Promise<void>): Promise<SealedBackup> {
  const key = text.indexOf(DONNEES_KEY);
  if (key >= 0 && text.indexOf(DONNEES_KEY, key + 1) < 0) {
    let open = key + DONNEES_KEY.length;
    while (open < text.length && /\s/.test(text[open] as string)) open++;
    if (text[open] === ':') {
      open++;
      while (open < text.length && /\s/.test(text[open] as string)) open++;
      const close = text.indexOf(']', open);
      if (text[open] === '[' && close > open) {
        const rest = text.slice(0, open + 1) + text.slice(close);
        let parsed: unknown;
        try {
          parsed = JSON.parse(rest);
        } catch {
          parsed = undefined;
        }
        const donnees = (parsed as { donnees?: unknown } | undefined)?.donnees;
        if (Array.isArray(donnees) && donnees.length === 0) {
          const bytes = await scanByteArray(text, open + 1, close, pause);
          if (bytes) return readBackupFile({ ...(parsed as object), donnees: bytes });
        }
      }
    }
  }
  return readBackupFile(JSON.parse(text));
}

const DONNEES_BYTES = new TextEncoder().encode(DONNEES_KEY);
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
/** The members before the ciphertext are looked for in the file's first bytes only. */
const HEAD_BYTES = 1 << 20;

function indexOfBytes(haystack: Uint8Array, needle: Uint8Array, from = 0): number {
  const first = needle[0] as number;
  for (let i = haystack.indexOf(first, from); i >= 0; i = haystack.indexOf(first, i + 1)) {
    if (i + needle.length > haystack.length) return -1;
    let j = 1;
    while (j < needle.length && haystack[i + j] === needle[j]) j++;
    if (j === needle.length) return i;
  }
  return -1;
}

function isJsonSpace(c: number | undefined): boolean {
  return c === SPACE || c === NEWLINE || c === 0x0d || c === 0x09;
}

/**
 * The file read from its bytes, slice by slice, for the plain shape only: the members before the
 * ciphertext in the first megabyte, then the ciphertext's lines, then a short end. Undefined for
 * any other shape, which the caller reads whole.
 */
async function scanBackupBlob(
  blob: Blob,
  pause: (() => Promise<void>) | undefined,
  sliceBytes: number,
): Promise<SealedBackup | undefined> {
  const head = new Uint8Array(await blob.slice(0, Math.min(blob.size, HEAD_BYTES)).arrayBuffer());
  const key = indexOfBytes(head, DONNEES_BYTES);
  if (key < 0) return undefined;
  let open = key + DONNEES_BYTES.length;
  while (isJsonSpace(head[open])) open++;
  if (head[open] !== 0x3a) return undefined;
  open++;
  while (isJsonSpace(head[open])) open++;
  if (head[open] !== OPEN_BRACKET) return undefined;

  const scan = new ByteArrayScan((blob.size - open) / TEXT_PER_BYTE);
  let close = -1;
  for (let start = open + 1; start < blob.size && close < 0; start += sliceBytes) {
    const slice = new Uint8Array(await blob.slice(start, start + sliceBytes).arrayBuffer());
    const end = slice.indexOf(CLOSE_BRACKET);
    if (end >= 0) close = start + end;
    if (!scan.feed(end >= 0 ? slice.subarray(0, end) : slice)) return undefined;
    if (pause && close < 0) await pause();
  }
  if (close < 0) return undefined;
  const decoder = new TextDecoder();
  const tail = decoder.decode(await blob.slice(close).arrayBuffer());
  if (tail.includes(DONNEES_KEY)) return undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(decoder.decode(head.subarray(0, open + 1)) + tail);
  } catch {
    return undefined;
  }
  const donnees = (parsed as { donnees?: unknown } | undefined)?.donnees;
  if (!Array.isArray(donnees) || donnees.length !== 0) return undefined;
  const bytes = scan.done();
  return bytes ? readBackupFile({ ...(parsed as object), donnees: bytes }) : undefined;
}

/**
 * Parses a backup file chosen by the user without reading it whole as text: the ciphertext's
 * lines, nearly all of a large file, are read slice by slice straight from the file's bytes. A file
 * of any other shape is read as text and parsed as `parseBackupText` does, so the same files are
 * accepted either way.
 */
export async function parseBackupBlob(
  blob: Blob,
  pause?: () => Promise<void>,
  sliceBytes: number = SLICE,
): Promise<SealedBackup> {
  const sealed = await scanBackupBlob(blob, pause, Math.max(1, Math.floor(sliceBytes)));
  return sealed ?? parseBackupText(await blob.text(), pause);
}

/**
 * Decrypts a file (parsed object or already checked) with the passphrase. Fails when the tag does
 * not match (wrong passphrase, altered file) or the plaintext is not a JSON object.
 */
export async function decryptBackup(file: unknown, passphrase: string): Promise<Record<string, unknown>> {
  const sealed = isSealed(file) ? file : readBackupFile(file);
  const key = await deriveKey(passphrase, sealed.sel, sealed.iterations);
  let plain: ArrayBuffer;
  try {
    plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: sealed.iv as Uint8Array<ArrayBuffer> },
      key,
      sealed.donnees as Uint8Array<ArrayBuffer>,
    );
  } catch (error) {
    throw new BackupError('dechiffrement', 'La sauvegarde ne se déchiffre pas avec cette phrase.', {
      cause: error,
    });
  }
  let content: unknown;
  try {
    content = JSON.parse(new TextDecoder().decode(plain));
  } catch (error) {
    throw new BackupError('contenu', 'Le contenu déchiffré est illisible.', { cause: error });
  }
  if (typeof content !== 'object' || content === null || Array.isArray(content)) {
    throw new BackupError('contenu', 'Le contenu déchiffré est illisible.');
  }
  return content as Record<string, unknown>;
}

function isSealed(file: unknown): file is SealedBackup {
  return (
    typeof file === 'object' &&
    file !== null &&
    (file as SealedBackup).donnees instanceof Uint8Array &&
    (file as SealedBackup).sel instanceof Uint8Array &&
    (file as SealedBackup).iv instanceof Uint8Array
  );
}

/** The plain-array form of a file, as JSON.stringify would see it. */
export function plainBackupFile(file: SealedBackup): BackupFile {
  return { ...file, sel: [...file.sel], iv: [...file.iv], donnees: [...file.donnees] };
}
