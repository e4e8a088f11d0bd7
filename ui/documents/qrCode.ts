/**
 * QR code symbols (ISO/IEC 18004, Model 2) made on the device, with no library: byte mode, error
 * correction level L, versions 1 to 8 and mask pattern 0 only. That is enough for an invitation
 * link, and small enough to read in one sitting.
 *
 * A text that does not fit version 8 is refused rather than cut: a cut link would scan to an
 * address that does not exist, with nothing said.
 */

/** Most UTF-8 bytes a symbol holds (version 8, level L: 194 data codewords less the header). */
export const QR_MAX_BYTES = 192;

export const QR_TOO_LONG =
  "Ce lien est trop long pour tenir dans un QR Code : utilisez « Copier le lien » ou envoyez l'invitation sur WhatsApp.";

export type QrImage =
  { ok: true; dataUrl: string; version: number; size: number } | { ok: false; message: string };

interface VersionRow {
  readonly version: number;
  readonly size: number;
  readonly dataCodewords: number;
  readonly eccPerBlock: number;
  readonly blocks: number;
  readonly alignment: readonly number[];
}

// Level L, versions 1 to 8. Blocks of one version all have the same length.
const VERSIONS: readonly VersionRow[] = [
  { version: 1, size: 21, dataCodewords: 19, eccPerBlock: 7, blocks: 1, alignment: [] },
  { version: 2, size: 25, dataCodewords: 34, eccPerBlock: 10, blocks: 1, alignment: [6, 18] },
  { version: 3, size: 29, dataCodewords: 55, eccPerBlock: 15, blocks: 1, alignment: [6, 22] },
  { version: 4, size: 33, dataCodewords: 80, eccPerBlock: 20, blocks: 1, alignment: [6, 26] },
  { version: 5, size: 37, dataCodewords: 108, eccPerBlock: 26, blocks: 1, alignment: [6, 30] },
  { version: 6, size: 41, dataCodewords: 136, eccPerBlock: 18, blocks: 2, alignment: [6, 34] },
  { version: 7, size: 45, dataCodewords: 156, eccPerBlock: 20, blocks: 2, alignment: [6, 22, 38] },
  { version: 8, size: 49, dataCodewords: 194, eccPerBlock: 24, blocks: 2, alignment: [6, 24, 42] },
];

/** Format information of level L with mask 0, already masked. */
const FORMAT_BITS = 0x77c4;
const VERSION_BITS: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };
const QUIET_ZONE = 4;

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1, generator 2. The exponent table is doubled so that a
// sum of two logarithms indexes it without reduction.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255] as number;
}

function gfMul(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : (EXP[(LOG[a] as number) + (LOG[b] as number)] as number);
}

/** (x − 2^0)(x − 2^1)…(x − 2^(e−1)), highest degree first, leading 1 included. */
function generator(degree: number): number[] {
  let poly = [1];
  for (let i = 0; i < degree; i++) {
    const next = new Array<number>(poly.length + 1).fill(0);
    const root = EXP[i] as number;
    poly.forEach((c, j) => {
      next[j] = (next[j] as number) ^ c;
      next[j + 1] = (next[j + 1] as number) ^ gfMul(c, root);
    });
    poly = next;
  }
  return poly;
}

/** Reed–Solomon error correction codewords of one block. */
export function errorCorrection(block: readonly number[], degree: number): number[] {
  const gen = generator(degree);
  const rest = new Array<number>(degree).fill(0);
  for (const byte of block) {
    const factor = byte ^ (rest.shift() as number);
    rest.push(0);
    if (factor !== 0)
      for (let j = 0; j < degree; j++) rest[j] = (rest[j] as number) ^ gfMul(gen[j + 1] as number, factor);
  }
  return rest;
}

/** The version that holds `byteCount` bytes, or undefined past version 8. */
export function versionFor(byteCount: number): VersionRow | undefined {
  return VERSIONS.find((v) => v.dataCodewords >= byteCount + 2);
}

/** Data codewords: byte-mode header, the bytes, terminator, byte alignment and pad codewords. */
function dataCodewords(bytes: Uint8Array, capacity: number): number[] {
  const bits: number[] = [];
  const push = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  push(0b0100, 4);
  push(bytes.length, 8);
  for (const byte of bytes) push(byte, 8);
  const capacityBits = capacity * 8;
  for (let i = 0; i < 4 && bits.length < capacityBits; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);
  const words: number[] = [];
  for (let i = 0; i < bits.length; i += 8)
    words.push(bits.slice(i, i + 8).reduce((acc, bit) => (acc << 1) | bit, 0));
  for (let pad = 0xec; words.length < capacity; pad ^= 0xec ^ 0x11) words.push(pad);
  return words;
}

/** Data then error correction codewords, each taken by position across the blocks. */
function interleave(data: readonly number[], row: VersionRow): number[] {
  const length = data.length / row.blocks;
  const blocks = Array.from({ length: row.blocks }, (_, b) => data.slice(b * length, (b + 1) * length));
  const ecc = blocks.map((block) => errorCorrection(block, row.eccPerBlock));
  const out: number[] = [];
  for (let i = 0; i < length; i++) for (const block of blocks) out.push(block[i] as number);
  for (let i = 0; i < row.eccPerBlock; i++) for (const block of ecc) out.push(block[i] as number);
  return out;
}

class Matrix {
  readonly dark: Uint8Array;
  readonly reserved: Uint8Array;
  constructor(readonly size: number) {
    this.dark = new Uint8Array(size * size);
    this.reserved = new Uint8Array(size * size);
  }

  set(row: number, col: number, dark: boolean): void {
    const at = row * this.size + col;
    this.dark[at] = dark ? 1 : 0;
    this.reserved[at] = 1;
  }

  isReserved(row: number, col: number): boolean {
    return this.reserved[row * this.size + col] === 1;
  }

  isDark(row: number, col: number): boolean {
    return this.dark[row * this.size + col] === 1;
  }
}

function drawFinder(m: Matrix, top: number, left: number): void {
  for (let dr = -1; dr <= 7; dr++) {
    for (let dc = -1; dc <= 7; dc++) {
      const row = top + dr;
      const col = left + dc;
      if (row < 0 || col < 0 || row >= m.size || col >= m.size) continue;
      const inside = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
      const ring = dr === 0 || dr === 6 || dc === 0 || dc === 6;
      const core = dr >= 2 && dr <= 4 && dc >= 2 && dc <= 4;
      m.set(row, col, inside && (ring || core));
    }
  }
}

function drawFunctionPatterns(m: Matrix, row: VersionRow): void {
  const size = m.size;
  drawFinder(m, 0, 0);
  drawFinder(m, 0, size - 7);
  drawFinder(m, size - 7, 0);
  for (let i = 8; i <= size - 9; i++) {
    m.set(6, i, i % 2 === 0);
    m.set(i, 6, i % 2 === 0);
  }
  const last = row.alignment[row.alignment.length - 1];
  for (const r of row.alignment) {
    for (const c of row.alignment) {
      if ((r === 6 && c === 6) || (r === 6 && c === last) || (r === last && c === 6)) continue;
      for (let dr = -2; dr <= 2; dr++)
        for (let dc = -2; dc <= 2; dc++) m.set(r + dr, c + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
    }
  }
  m.set(size - 8, 8, true);
  // Format areas are reserved now and written after masking.
  for (let i = 0; i <= 8; i++) {
    if (!m.isReserved(8, i)) m.set(8, i, false);
    if (!m.isReserved(i, 8)) m.set(i, 8, false);
  }
  for (let i = 0; i < 8; i++) {
    m.set(8, size - 1 - i, false);
    if (!m.isReserved(size - 1 - i, 8)) m.set(size - 1 - i, 8, false);
  }
  const versionBits = VERSION_BITS[row.version];
  if (versionBits !== undefined) {
    for (let i = 0; i < 18; i++) {
      const bit = ((versionBits >>> i) & 1) === 1;
      const a = Math.floor(i / 3);
      const b = size - 11 + (i % 3);
      m.set(a, b, bit);
      m.set(b, a, bit);
    }
  }
}

/** Zig-zag placement from the right edge, two columns at a time, skipping the timing column. */
function placeData(m: Matrix, codewords: readonly number[]): void {
  const size = m.size;
  const total = codewords.length * 8;
  let index = 0;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    const upward = ((right + 1) & 2) === 0;
    for (let step = 0; step < size; step++) {
      const row = upward ? size - 1 - step : step;
      for (let j = 0; j < 2; j++) {
        const col = right - j;
        if (m.isReserved(row, col)) continue;
        let bit = false;
        if (index < total) {
          bit = (((codewords[index >>> 3] as number) >>> (7 - (index & 7))) & 1) === 1;
          index++;
        }
        // Mask 0 inverts every data module (left-over ones too) whose row plus column is even.
        const at = row * size + col;
        m.dark[at] = bit !== ((row + col) % 2 === 0) ? 1 : 0;
      }
    }
  }
}

function drawFormat(m: Matrix): void {
  const size = m.size;
  const bit = (i: number) => ((FORMAT_BITS >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) m.set(i, 8, bit(i));
  m.set(7, 8, bit(6));
  m.set(8, 8, bit(7));
  m.set(8, 7, bit(8));
  for (let i = 9; i < 15; i++) m.set(8, 14 - i, bit(i));
  for (let i = 0; i < 8; i++) m.set(8, size - 1 - i, bit(i));
  for (let i = 8; i < 15; i++) m.set(size - 15 + i, 8, bit(i));
}

/** The symbol of these bytes as rows of dark (true) and light modules; undefined past version 8. */
export function qrModules(bytes: Uint8Array): { version: number; modules: boolean[][] } | undefined {
  const row = versionFor(bytes.length);
  if (!row) return undefined;
  const m = new Matrix(row.size);
  drawFunctionPatterns(m, row);
  placeData(m, interleave(dataCodewords(bytes, row.dataCodewords), row));
  drawFormat(m);
  const modules = Array.from({ length: row.size }, (_, r) =>
    Array.from({ length: row.size }, (_, c) => m.isDark(r, c)),
  );
  return { version: row.version, modules };
}

/** The SVG document of a symbol: white background, one square per dark module, quiet zone of 4. */
export function qrSvg(modules: readonly (readonly boolean[])[], pixelSize: number): string {
  const side = modules.length + 2 * QUIET_ZONE;
  let path = '';
  modules.forEach((cells, r) =>
    cells.forEach((dark, c) => {
      if (dark) path += `M${c + QUIET_ZONE},${r + QUIET_ZONE}h1v1h-1z`;
    }),
  );
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${pixelSize}" height="${pixelSize}" viewBox="0 0 ${side} ${side}">` +
    `<rect x="0" y="0" width="${side}" height="${side}" fill="#FFFFFF"/>` +
    `<path d="${path}" fill="#111318"/>` +
    `</svg>`
  );
}

/** The QR code of a text as an SVG data URL, or a refusal when the text is too long to hold whole. */
export function qrImage(text: string, pixelSize = 220): QrImage {
  const symbol = qrModules(new TextEncoder().encode(text));
  if (!symbol) return { ok: false, message: QR_TOO_LONG };
  return {
    ok: true,
    dataUrl: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(qrSvg(symbol.modules, pixelSize))}`,
    version: symbol.version,
    size: symbol.modules.length,
  };
}
