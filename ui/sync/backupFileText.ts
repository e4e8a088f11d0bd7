/**
 * The backup file as text: written in pieces or one buffer, exactly `JSON.stringify(file, null, 2)`,
 * and read back from a text or a chosen file, the ciphertext's lines scanned slice by slice.
 */
import { readBackupFile, type SealedBackup } from './backupFile';
import { ByteArrayScan, CHARS, TEXT_PER_BYTE } from './byteArrayText';

// Module-local copies: the writer's loop touches them once per byte.
const { SPACE, ZERO, COMMA, NEWLINE } = CHARS;
// "    123,\n": one line of a byte array, four spaces deep (an array inside the top-level object).
const LINE_LENGTH = Uint8Array.from({ length: 256 }, (_, b) => 4 + String(b).length + 2);

const DONNEES_KEY = '"donnees"';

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
