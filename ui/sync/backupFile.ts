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
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await deriveKey(passphrase, sel, iterations);
  const plain = new TextEncoder().encode(JSON.stringify(content));
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain);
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

// "    123,\n": one line of a byte array, four spaces deep (an array inside the top-level object).
const LINE_LENGTH = Uint8Array.from({ length: 256 }, (_, b) => 4 + String(b).length + 2);
const SPACE = 0x20;
const ZERO = 0x30;
const COMMA = 0x2c;
const NEWLINE = 0x0a;

/** Bytes written between two pauses of a long file; about 15 ms of work. */
const SLICE = 1 << 21;

/** Writes bytes[from..to) as lines into `out` at `at`; returns the next position. */
function writeLines(out: Uint8Array, at: number, bytes: Uint8Array, from: number, to: number): number {
  for (let i = from; i < to; i++) {
    const b = bytes[i] as number;
    out[at] = SPACE;
    out[at + 1] = SPACE;
    out[at + 2] = SPACE;
    out[at + 3] = SPACE;
    at += 4;
    if (b >= 100) out[at++] = ZERO + ((b / 100) | 0);
    if (b >= 10) out[at++] = ZERO + (((b / 10) | 0) % 10);
    out[at++] = ZERO + (b % 10);
    out[at++] = COMMA;
    out[at++] = NEWLINE;
  }
  return at;
}

/**
 * The file as UTF-8 bytes, exactly `JSON.stringify(file, null, 2)`, written straight into one
 * buffer: a 30 MB ciphertext makes a text of nearly 300 MB, which string building cannot produce
 * in reasonable time. `pause` runs between slices, so a long file leaves the page responsive.
 */
export async function backupFileBytes(file: SealedBackup, pause?: () => Promise<void>): Promise<Uint8Array> {
  const encoder = new TextEncoder();
  const head = encoder.encode(
    `{\n  "version": ${JSON.stringify(file.version)},\n  "algorithme": ${JSON.stringify(file.algorithme)},\n` +
      `  "kdf": ${JSON.stringify(file.kdf)},\n  "iterations": ${JSON.stringify(file.iterations)},\n`,
  );
  const arrays: [string, Uint8Array][] = [
    ['sel', file.sel],
    ['iv', file.iv],
    ['donnees', file.donnees],
  ];
  let size = head.length + 2;
  for (const [name, bytes] of arrays) {
    size += name.length + 12;
    for (let i = 0; i < bytes.length; i++) size += LINE_LENGTH[bytes[i] as number] as number;
  }
  const out = new Uint8Array(size);
  out.set(head);
  let at = head.length;
  const put = (text: string) => {
    for (let i = 0; i < text.length; i++) out[at++] = text.charCodeAt(i);
  };
  for (const [index, [name, bytes]] of arrays.entries()) {
    if (bytes.length === 0) {
      put(`  "${name}": []`);
    } else {
      put(`  "${name}": [\n`);
      for (let from = 0; from < bytes.length; from += SLICE) {
        at = writeLines(out, at, bytes, from, Math.min(bytes.length, from + SLICE));
        if (pause && from + SLICE < bytes.length) await pause();
      }
      // The last element has no comma.
      at -= 2;
      put('\n  ]');
    }
    put(index === arrays.length - 1 ? '\n}' : ',\n');
  }
  return out.subarray(0, at);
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

/** Where the scan of a byte array stands between two slices of text. */
interface ScanState {
  count: number;
  value: number;
  digits: number;
  wantValue: boolean;
}

/** Scans one slice (as ASCII bytes); false when it holds anything but byte values, commas and JSON white space. */
function scanSlice(chars: Uint8Array, out: Uint8Array, state: ScanState): boolean {
  let { count, value, digits, wantValue } = state;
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
  Object.assign(state, { count, value, digits, wantValue });
  return true;
}

/**
 * Reads the elements of a byte array written as JSON (integers 0 to 255 separated by commas and
 * JSON white space) from text[from..to); undefined when the text is anything else. The text is
 * turned into bytes slice by slice: scanning bytes is about twice as fast as reading characters.
 */
async function scanByteArray(
  text: string,
  from: number,
  to: number,
  pause?: () => Promise<void>,
): Promise<Uint8Array | undefined> {
  // Every element takes at least two characters but the last.
  const out = new Uint8Array(Math.ceil((to - from) / 2) + 1);
  const state: ScanState = { count: 0, value: 0, digits: 0, wantValue: true };
  const encoder = new TextEncoder();
  // Three bytes at most per character: a slice with any non-ASCII character is refused anyway.
  const chars = new Uint8Array(SLICE * 3);
  for (let start = from; start < to; start += SLICE) {
    const end = Math.min(to, start + SLICE);
    const { written } = encoder.encodeInto(text.slice(start, end), chars);
    if (!scanSlice(chars.subarray(0, written), out, state)) return undefined;
    if (pause && end < to) await pause();
  }
  if (state.digits > 0) {
    if (state.value > 255) return undefined;
    out[state.count++] = state.value;
    state.wantValue = false;
  }
  // A trailing comma; a lone comma is caught while scanning.
  if (state.count > 0 && state.wantValue) return undefined;
  return out.slice(0, state.count);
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
