/**
 * Imported document visuals: only PNG, JPEG and WebP are kept, recognised by their leading bytes
 * rather than by the file's name or announced type. A file over 2 MB, or whose header announces
 * more than 4096 pixels on a side, is refused before it is decoded; an accepted image is redrawn
 * and stored in our own encoding.
 */
import { fitsSideLimit, imageType, MAX_IMAGE_SIDE, readImageHeader } from '../../documents/imageHeader';
import { redrawImage } from '../../documents/pngImages';

export const MAX_IMAGE_BYTES = 2 * 1024 * 1024;

export const READ_FAILED = 'Impossible de charger ce fichier image.';
export const NOT_AN_IMAGE = 'Ce fichier n’est pas une image PNG, JPEG ou WebP : choisissez une autre image.';
export const TOO_HEAVY = 'Cette image dépasse 2 Mo : choisissez un fichier plus léger.';
export const TOO_LARGE = `Cette image dépasse ${MAX_IMAGE_SIDE} pixels de large ou de haut : choisissez une image plus petite.`;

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

/** Why a chosen file cannot be imported, from its size and bytes; undefined when it can. */
export function importRefusal(bytes: Uint8Array, fileSize = bytes.length): string | undefined {
  if (fileSize > MAX_IMAGE_BYTES) return TOO_HEAVY;
  if (!imageType(bytes)) return NOT_AN_IMAGE;
  const header = readImageHeader(bytes);
  if (!header) return READ_FAILED;
  return fitsSideLimit(header) ? undefined : TOO_LARGE;
}

export type ImportedImage = { ok: true; url: string } | { ok: false; message: string };

/**
 * Reads a chosen file and answers it redrawn: as JPEG when it was a JPEG (a photograph redrawn as
 * PNG would weigh several times more in the identity, its backups and every snapshot), as PNG
 * otherwise. The file's size is checked before it is read.
 */
export async function importImage(
  file: Pick<File, 'size' | 'arrayBuffer'>,
  redraw: typeof redrawImage = redrawImage,
): Promise<ImportedImage> {
  if (file.size > MAX_IMAGE_BYTES) return { ok: false, message: TOO_HEAVY };
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return { ok: false, message: READ_FAILED };
  }
  const refusal = importRefusal(bytes, file.size);
  const url = imageDataUrl(bytes);
  if (refusal || !url) return { ok: false, message: refusal ?? NOT_AN_IMAGE };
  try {
    return {
      ok: true,
      url: await redraw(url, imageType(bytes) === 'image/jpeg' ? 'image/jpeg' : 'image/png'),
    };
  } catch {
    return { ok: false, message: READ_FAILED };
  }
}
