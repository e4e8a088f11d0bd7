import { describe, expect, it } from 'vitest';
import { safeImageDataUrl } from './imageData';
import { fitsSideLimit, readImageHeader } from './imageHeader';
import { jpegHeader, pngHeader, text, vp8, vp8l, vp8x, webp } from '../test/images';

describe('image header', () => {
  it.each([
    ['a PNG claiming 50 000 × 50 000', pngHeader(50_000, 50_000), 'image/png', 50_000, 50_000],
    ['a small PNG', pngHeader(120, 40), 'image/png', 120, 40],
    ['a JPEG after other segments', jpegHeader(640, 480, 3000), 'image/jpeg', 640, 480],
    ['a progressive JPEG', jpegHeader(20, 9000, 16, 0xc2), 'image/jpeg', 20, 9000],
    ['a lossy WebP', vp8(300, 200), 'image/webp', 300, 200],
    ['a lossless WebP', vp8l(16_384, 7), 'image/webp', 16_384, 7],
    ['an extended WebP', vp8x(5000, 4096), 'image/webp', 5000, 4096],
  ])('reads %s', (_, bytes, type, width, height) => {
    expect(readImageHeader(bytes)).toEqual({ type, width, height });
  });

  it.each([
    ['a PNG cut inside IHDR', pngHeader(10, 10).subarray(0, 20)],
    [
      'a PNG whose first chunk is not IHDR',
      new Uint8Array([...pngHeader(10, 10).subarray(0, 12), ...text('tEXt')]),
    ],
    ['a JPEG with no frame before its scan', new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 8])],
    ['a JPEG cut inside a segment', jpegHeader(10, 10, 3000).subarray(0, 400)],
    ['a WebP of an unknown chunk', webp('ALPH', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10])],
    ['a GIF', new Uint8Array(text('GIF89a\x10\x00\x10\x00'))],
  ])('reads no size from %s', (_, bytes) => {
    expect(readImageHeader(bytes)).toBeUndefined();
  });

  it.each([
    [4096, 4096, true],
    [4097, 1, false],
    [1, 4097, false],
    [0, 10, false],
  ])('%i × %i fits the side limit: %s', (width, height, fits) => {
    expect(fitsSideLimit({ width, height })).toBe(fits);
  });
});

describe('images placed into documents', () => {
  const dataUrl = (type: string, bytes: Uint8Array) =>
    `data:${type};base64,${Buffer.from(bytes).toString('base64')}`;

  it.each([
    ['a PNG announcing 50 000 × 50 000', dataUrl('image/png', pngHeader(50_000, 50_000))],
    ['a JPEG announcing 9 000 high', dataUrl('image/jpeg', jpegHeader(20, 9000, 5000))],
    ['a WebP announcing 5 000 wide', dataUrl('image/webp', vp8x(5000, 10))],
  ])('leave out %s, as a restored backup could hold one', (_, url) => {
    expect(safeImageDataUrl(url)).toBeUndefined();
  });

  it('keep an image within the limit', () => {
    const url = dataUrl('image/png', pngHeader(4096, 30));
    expect(safeImageDataUrl(url)).toBe(url);
  });
});
