import { describe, expect, it, vi } from 'vitest';
import { jpegHeader, pngHeader } from '../../test/images';
import {
  imageDataUrl,
  importImage,
  importRefusal,
  MAX_IMAGE_BYTES,
  NOT_AN_IMAGE,
  READ_FAILED,
  TOO_HEAVY,
  TOO_LARGE,
} from './images';

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));

// 1 × 1 PNG.
const SMALL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

function padded(start: Uint8Array, size: number): Uint8Array {
  const all = new Uint8Array(size);
  all.set(start);
  return all;
}

describe('imported visuals', () => {
  it.each([
    ['PNG', bytes([0x89], 'PNG', [0x0d, 0x0a, 0x1a, 0x0a, 0, 0]), 'data:image/png;base64,'],
    ['JPEG', bytes([0xff, 0xd8, 0xff, 0xe0, 0, 0x10]), 'data:image/jpeg;base64,'],
    ['WebP', bytes('RIFF', [0x24, 0, 0, 0], 'WEBPVP8 '), 'data:image/webp;base64,'],
  ])('keeps a %s file as a data URL of its type', (_label, file, prefix) => {
    const url = imageDataUrl(file);
    expect(url?.startsWith(prefix)).toBe(true);
    expect(Buffer.from(url?.slice(prefix.length) ?? '', 'base64')).toEqual(Buffer.from(file));
  });

  it.each([
    ['an SVG with a script', bytes('<svg onload="alert(1)"></svg>'), NOT_AN_IMAGE],
    ['an HTML page named logo.png', bytes('<!doctype html><script>'), NOT_AN_IMAGE],
    ['a RIFF sound', bytes('RIFF', [0, 0, 0, 0], 'WAVEfmt '), NOT_AN_IMAGE],
    ['an empty file', bytes(), NOT_AN_IMAGE],
    ['a PNG header claiming 50 000 × 50 000', pngHeader(50_000, 50_000), TOO_LARGE],
    ['a JPEG 4 097 pixels wide', jpegHeader(4097, 10), TOO_LARGE],
    ['a file of 2 MB and 1 byte', padded(SMALL_PNG, MAX_IMAGE_BYTES + 1), TOO_HEAVY],
    ['a PNG whose header is cut', SMALL_PNG.subarray(0, 18), READ_FAILED],
  ])('refuses %s', (_label, file, message) => {
    expect(importRefusal(file)).toBe(message);
  });

  it.each([
    ['a small PNG', SMALL_PNG],
    ['a JPEG of 4 096 × 4 096', jpegHeader(4096, 4096)],
    ['a PNG of exactly 2 MB', padded(SMALL_PNG, MAX_IMAGE_BYTES)],
  ])('accepts %s', (_label, file) => {
    expect(importRefusal(file)).toBeUndefined();
  });
});

describe('importing a chosen file', () => {
  const file = (content: Uint8Array, size = content.length) => ({
    size,
    arrayBuffer: vi.fn(() => Promise.resolve(new Uint8Array(content).buffer)),
  });

  it('refuses a file over 2 MB without reading it', async () => {
    const huge = file(new Uint8Array(0), 50 * MAX_IMAGE_BYTES);
    expect(await importImage(huge, vi.fn())).toEqual({ ok: false, message: TOO_HEAVY });
    expect(huge.arrayBuffer).not.toHaveBeenCalled();
  });

  it('never hands an oversized image to the canvas', async () => {
    const redraw = vi.fn();
    expect(await importImage(file(pngHeader(50_000, 50_000)), redraw)).toEqual({
      ok: false,
      message: TOO_LARGE,
    });
    expect(redraw).not.toHaveBeenCalled();
  });

  it.each([
    ['a PNG', SMALL_PNG, 'image/png'],
    ['a JPEG', jpegHeader(30, 20), 'image/jpeg'],
  ])('stores %s as redrawn, in %s', async (_, content, type) => {
    const redraw = vi.fn((_url: string, as: string) => Promise.resolve(`data:${as};base64,AAAA`));
    expect(await importImage(file(content), redraw)).toEqual({ ok: true, url: `data:${type};base64,AAAA` });
    expect(redraw.mock.calls[0]?.[0]).toBe(imageDataUrl(content));
  });

  it.each([
    ['the file cannot be read', { size: 10, arrayBuffer: () => Promise.reject(new Error('disque')) }],
    ['the image cannot be decoded', file(SMALL_PNG)],
  ])('says so when %s', async (_, chosen) => {
    const redraw = () => Promise.reject(new Error('image illisible'));
    expect(await importImage(chosen, redraw)).toEqual({ ok: false, message: READ_FAILED });
  });
});
