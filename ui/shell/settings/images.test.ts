import { describe, expect, it } from 'vitest';
import { imageDataUrl } from './images';

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));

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
    ['an SVG with a script', bytes('<svg onload="alert(1)"></svg>')],
    ['an HTML page named logo.png', bytes('<!doctype html><script>')],
    ['a RIFF sound', bytes('RIFF', [0, 0, 0, 0], 'WAVEfmt ')],
    ['an empty file', bytes()],
  ])('refuses %s', (_label, file) => {
    expect(imageDataUrl(file)).toBeUndefined();
  });

  it('encodes a large image whole', () => {
    const big = new Uint8Array(200_000);
    big.set([0xff, 0xd8, 0xff]);
    expect(Buffer.from(imageDataUrl(big)?.split(',')[1] ?? '', 'base64').length).toBe(200_000);
  });
});
