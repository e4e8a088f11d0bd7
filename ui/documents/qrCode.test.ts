import { describe, expect, it } from 'vitest';
import { errorCorrection, QR_MAX_BYTES, QR_TOO_LONG, qrImage, qrModules } from './qrCode';

function svgOf(dataUrl: string): string {
  const prefix = 'data:image/svg+xml;charset=utf-8,';
  expect(dataUrl.startsWith(prefix)).toBe(true);
  return decodeURIComponent(dataUrl.slice(prefix.length));
}

function modulesOf(text: string): boolean[][] {
  const symbol = qrModules(new TextEncoder().encode(text));
  if (!symbol) throw new Error('no symbol');
  return symbol.modules;
}

/** Reads 15 bits, bit 0 first, from a list of [row, column] positions. */
function readBits(modules: boolean[][], positions: readonly (readonly [number, number])[]): number {
  return positions.reduce((acc, [r, c], i) => acc | ((modules[r]?.[c] ? 1 : 0) << i), 0);
}

describe('QR code symbol size', () => {
  it.each([
    ['an empty text', '', 1, 21],
    ['17 bytes', 'a'.repeat(17), 1, 21],
    ['18 bytes', 'a'.repeat(18), 2, 25],
    ['154 bytes', 'a'.repeat(154), 7, 45],
    ['155 bytes', 'a'.repeat(155), 8, 49],
    ['192 bytes', 'a'.repeat(192), 8, 49],
    ['17 bytes of which 16 are accented letters', 'é'.repeat(8) + 'a', 1, 21],
    ['18 bytes of accented letters', 'é'.repeat(9), 2, 25],
  ])('%s give version %i (%i modules)', (_, text, version, size) => {
    const image = qrImage(text, 200);
    if (!image.ok) throw new Error(image.message);
    expect([image.version, image.size]).toEqual([version, size]);
    const side = size + 8;
    expect(svgOf(image.dataUrl)).toContain(`width="200" height="200" viewBox="0 0 ${side} ${side}"`);
  });

  it.each([
    ['193 ASCII bytes', 'a'.repeat(QR_MAX_BYTES + 1)],
    // Cutting at 192 bytes would split the "é" in two and scan to a broken text.
    ['191 bytes and an accented letter', 'a'.repeat(QR_MAX_BYTES - 1) + 'é'],
  ])('refuses %s instead of cutting the text', (_, text) => {
    expect(qrImage(text)).toEqual({ ok: false, message: QR_TOO_LONG });
  });
});

describe('QR code image', () => {
  it('draws a white background and one square per dark module, row by row, inside a quiet zone', () => {
    const text = 'http://127.0.0.1:47820/rejoindre-equipe?invite=000123';
    const image = qrImage(text);
    if (!image.ok) throw new Error(image.message);
    const svg = svgOf(image.dataUrl);
    const side = image.size + 8;
    expect(svg).toMatch(
      new RegExp(
        `^<svg xmlns="http://www.w3.org/2000/svg" width="220" height="220" viewBox="0 0 ${side} ${side}">` +
          `<rect [^>]*fill="#FFFFFF"/><path d="((M\\d+,\\d+h1v1h-1z)+)" fill="#111318"/></svg>$`,
      ),
    );
    const squares = [...svg.matchAll(/M(\d+),(\d+)h1v1h-1z/g)].map((m) => [
      Number(m[2]) - 4,
      Number(m[1]) - 4,
    ]);
    const expected = modulesOf(text).flatMap((cells, r) =>
      cells.flatMap((dark, c) => (dark ? [[r, c]] : [])),
    );
    expect(squares).toEqual(expected);
  });

  it.each([
    ['version 1', ''],
    ['version 8', 'x'.repeat(180)],
  ])('carries level L with mask 0 in both format copies (%s)', (_, text) => {
    const m = modulesOf(text);
    const n = m.length;
    type Cell = [number, number];
    const first: Cell[] = [0, 1, 2, 3, 4, 5, 7, 8].map((r) => [r, 8]);
    first.push([8, 7], ...[5, 4, 3, 2, 1, 0].map((c): Cell => [8, c]));
    const second: Cell[] = Array.from({ length: 8 }, (_, i) => [8, n - 1 - i]);
    second.push(...Array.from({ length: 7 }, (_, i): Cell => [n - 7 + i, 8]));
    expect(readBits(m, first)).toBe(0x77c4);
    expect(readBits(m, second)).toBe(0x77c4);
    expect(m[n - 8]?.[8]).toBe(true);
  });

  it.each([
    [154, 0x07c94],
    [155, 0x085bc],
  ])('writes the version information of a %i-byte text in both corners', (length, bits) => {
    const m = modulesOf('v'.repeat(length));
    const n = m.length;
    let upperRight = 0;
    let lowerLeft = 0;
    for (let i = 0; i < 18; i++) {
      const a = Math.floor(i / 3);
      const b = n - 11 + (i % 3);
      upperRight |= (m[a]?.[b] ? 1 : 0) << i;
      lowerLeft |= (m[b]?.[a] ? 1 : 0) << i;
    }
    expect([upperRight, lowerLeft]).toEqual([bits, bits]);
  });
});

describe('Reed–Solomon error correction', () => {
  // A valid codeword, read as a polynomial, vanishes at every root 2^0 … 2^(e−1) of the generator.
  function evaluate(codeword: readonly number[], x: number): number {
    const mul = (a: number, b: number) => {
      let out = 0;
      for (; b > 0; b >>= 1, a = a & 0x80 ? ((a << 1) ^ 0x11d) & 0xff : a << 1) if (b & 1) out ^= a;
      return out;
    };
    return codeword.reduce((acc, c) => mul(acc, x) ^ c, 0);
  }

  it.each([7, 10, 18, 24, 26])(
    'gives a codeword with zero syndromes for %i correction codewords',
    (degree) => {
      const block = Array.from({ length: 40 }, (_, i) => (i * 37 + 11) & 0xff);
      const codeword = [...block, ...errorCorrection(block, degree)];
      let root = 1;
      for (let i = 0; i < degree; i++) {
        expect(evaluate(codeword, root)).toBe(0);
        root = root & 0x80 ? ((root << 1) ^ 0x11d) & 0xff : root << 1;
      }
    },
  );
});
