/** Image headers crafted byte by byte: only what a header reader looks at, with any size. */
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const be16 = (n: number) => [(n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >>> 8) & 255];
export const text = (s: string) => [...s].map((c) => c.charCodeAt(0));

/** The start of a PNG: signature and IHDR chunk, which is all the header reader looks at. */
export function pngHeader(width: number, height: number): Uint8Array {
  return new Uint8Array([
    ...[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    ...be32(13),
    ...text('IHDR'),
    ...be32(width),
    ...be32(height),
    ...[8, 6, 0, 0, 0],
    ...be32(0),
  ]);
}

/** A JPEG start: SOI, an APP1 segment of `padding` bytes, then a baseline frame header. */
export function jpegHeader(width: number, height: number, padding = 16, frame = 0xc0): Uint8Array {
  return new Uint8Array([
    ...[0xff, 0xd8],
    ...[0xff, 0xe1, ...be16(padding + 2), ...new Array<number>(padding).fill(0)],
    ...[0xff, 0xc4, ...be16(4), 0, 0],
    ...[0xff, frame, ...be16(11), 8, ...be16(height), ...be16(width), 1, 1, 0x11, 0],
    ...[0xff, 0xda, ...be16(8)],
  ]);
}

export function webp(chunk: string, body: number[]): Uint8Array {
  return new Uint8Array([...text('RIFF'), ...be32(0), ...text('WEBP'), ...text(chunk), ...be32(0), ...body]);
}
export const vp8 = (w: number, h: number) =>
  webp('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(w), ...le16(h)]);
export const vp8l = (w: number, h: number) => {
  const bits = ((w - 1) & 0x3fff) | (((h - 1) & 0x3fff) << 14);
  return webp('VP8L', [0x2f, bits & 255, (bits >>> 8) & 255, (bits >>> 16) & 255, (bits >>> 24) & 255]);
};
export const vp8x = (w: number, h: number) =>
  webp('VP8X', [0, 0, 0, 0, ...le16(w - 1), (w - 1) >>> 16, ...le16(h - 1), (h - 1) >>> 16]);
