/**
 * The type and pixel size of a PNG, JPEG or WebP image read from its header, without decoding it.
 * A small file can announce an enormous picture (a decompression bomb): the size is checked here,
 * before any decoder, canvas or PDF writer is handed the image.
 */

export type ImageType = 'image/png' | 'image/jpeg' | 'image/webp';

/** Widest and tallest image accepted, in pixels. */
export const MAX_IMAGE_SIDE = 4096;

export interface ImageHeader {
  type: ImageType;
  width: number;
  height: number;
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

const ascii = (b: Uint8Array, start: number, length: number) =>
  String.fromCharCode(...b.subarray(start, start + length));
const be16 = (b: Uint8Array, at: number) => ((b[at] ?? 0) << 8) | (b[at + 1] ?? 0);
const le16 = (b: Uint8Array, at: number) => (b[at] ?? 0) | ((b[at + 1] ?? 0) << 8);
const le24 = (b: Uint8Array, at: number) => le16(b, at) | ((b[at + 2] ?? 0) << 16);
const be32 = (b: Uint8Array, at: number) => be16(b, at) * 0x10000 + be16(b, at + 2);

/** The image type of these bytes by their leading bytes, or undefined when not PNG, JPEG or WebP. */
export function imageType(bytes: Uint8Array): ImageType | undefined {
  if (bytes.length >= 8 && PNG_SIGNATURE.every((v, i) => bytes[i] === v)) return 'image/png';
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 4) === 'WEBP') return 'image/webp';
  return undefined;
}

function pngSize(b: Uint8Array): [number, number] | undefined {
  // The first chunk must be IHDR: width and height, 4 bytes each, big-endian.
  if (b.length < 24 || ascii(b, 12, 4) !== 'IHDR') return undefined;
  return [be32(b, 16), be32(b, 20)];
}

// Start-of-frame markers carry the size; C4 (Huffman tables), C8 (reserved) and CC (arithmetic
// coding) share the range but do not.
const isStartOfFrame = (m: number) => m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc;
// Markers that stand alone, without a length: restarts, start of image, TEM.
const standsAlone = (m: number) => (m >= 0xd0 && m <= 0xd8) || m === 0x01;

function jpegSize(b: Uint8Array): [number, number] | undefined {
  let at = 2;
  while (at + 1 < b.length) {
    if (b[at] !== 0xff) return undefined;
    const marker = b[at + 1] ?? 0;
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (standsAlone(marker)) {
      at += 2;
      continue;
    }
    // Entropy-coded data follows a start of scan or an end of image: no frame header came first.
    if (marker === 0xda || marker === 0xd9) return undefined;
    if (isStartOfFrame(marker)) return at + 9 <= b.length ? [be16(b, at + 7), be16(b, at + 5)] : undefined;
    const length = be16(b, at + 2);
    if (length < 2) return undefined;
    at += 2 + length;
  }
  return undefined;
}

function webpSize(b: Uint8Array): [number, number] | undefined {
  const chunk = ascii(b, 12, 4);
  if (chunk === 'VP8X' && b.length >= 30) return [le24(b, 24) + 1, le24(b, 27) + 1];
  if (chunk === 'VP8 ' && b.length >= 30 && b[23] === 0x9d && b[24] === 0x01 && b[25] === 0x2a)
    return [le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff];
  if (chunk === 'VP8L' && b.length >= 25 && b[20] === 0x2f) {
    const bits = le16(b, 21) | ((b[23] ?? 0) << 16) | ((b[24] ?? 0) << 24);
    return [(bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1];
  }
  return undefined;
}

const SIZE_READERS: Record<ImageType, (b: Uint8Array) => [number, number] | undefined> = {
  'image/png': pngSize,
  'image/jpeg': jpegSize,
  'image/webp': webpSize,
};

/** Type and size from the header; undefined when the type is unknown or the header is unreadable. */
export function readImageHeader(bytes: Uint8Array): ImageHeader | undefined {
  const type = imageType(bytes);
  if (!type) return undefined;
  const size = SIZE_READERS[type](bytes);
  return size ? { type, width: size[0], height: size[1] } : undefined;
}

/** Whether the image has pixels and neither side is over the limit. */
export function fitsSideLimit(header: Pick<ImageHeader, 'width' | 'height'>): boolean {
  return (
    header.width > 0 && header.height > 0 && header.width <= MAX_IMAGE_SIDE && header.height <= MAX_IMAGE_SIDE
  );
}
