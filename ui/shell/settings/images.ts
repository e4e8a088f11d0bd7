/**
 * Imported document visuals: only PNG, JPEG and WebP are kept, recognised by their leading bytes
 * rather than by the file's name or announced type, and stored as a data URL of that type.
 */

const SIGNATURES: readonly { type: string; matches: (b: Uint8Array) => boolean }[] = [
  {
    type: 'image/png',
    matches: (b) => [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((v, i) => b[i] === v),
  },
  { type: 'image/jpeg', matches: (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
  {
    type: 'image/webp',
    matches: (b) =>
      String.fromCharCode(...b.subarray(0, 4)) === 'RIFF' &&
      String.fromCharCode(...b.subarray(8, 12)) === 'WEBP',
  },
];

/** The image type of these bytes, or undefined when they are not PNG, JPEG or WebP. */
export function imageType(bytes: Uint8Array): string | undefined {
  return SIGNATURES.find((s) => s.matches(bytes))?.type;
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** The bytes as a data URL of their recognised image type, or undefined for anything else. */
export function imageDataUrl(bytes: Uint8Array): string | undefined {
  const type = imageType(bytes);
  return type ? `data:${type};base64,${base64(bytes)}` : undefined;
}
