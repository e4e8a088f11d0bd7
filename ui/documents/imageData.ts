/**
 * Images of the organisation identity (logo, signature, stamp) are data URLs typed into the
 * settings, but they also come back from restored backups and local-network snapshots. Only a
 * well-formed base64 PNG, JPEG or WebP data URL is ever placed into a document, and not one whose
 * header announces more than 4096 pixels on a side; anything else prints no image.
 */
import type { Structure } from '../core/structure';
import { fitsSideLimit, readImageHeader } from './imageHeader';

const IMAGE_DATA_URL = /^data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/]+={0,2}$/;

// Enough of the start for the PNG and WebP headers; a JPEG's frame header may come after any
// number of other segments, so a JPEG is read whole.
const HEADER_BASE64 = 64;

function decodeBase64(text: string): Uint8Array | undefined {
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return undefined;
  }
}

/** Whether the image's own header announces a picture too large to decode safely. */
function announcesTooLarge(dataUrl: string): boolean {
  const comma = dataUrl.indexOf(',');
  const payload = dataUrl.slice(comma + 1);
  const head = dataUrl.startsWith('data:image/jpeg') ? payload : payload.slice(0, HEADER_BASE64);
  const bytes = decodeBase64(head.slice(0, head.length - (head.length % 4)));
  const header = bytes && readImageHeader(bytes);
  // A header that cannot be read is left to the decoder, which refuses it in turn.
  return header !== undefined && !fitsSideLimit(header);
}

// Screens ask for the same few images at every render: the answer is kept per data URL.
const checked = new Map<string, boolean>();

function withinSize(dataUrl: string): boolean {
  let fits = checked.get(dataUrl);
  if (fits === undefined) {
    fits = !announcesTooLarge(dataUrl);
    if (checked.size >= 16) checked.clear();
    checked.set(dataUrl, fits);
  }
  return fits;
}

/** The value when it is a base64 PNG, JPEG or WebP data URL of a safe size; otherwise undefined. */
export function safeImageDataUrl(value: unknown): string | undefined {
  return typeof value === 'string' && IMAGE_DATA_URL.test(value) && withinSize(value) ? value : undefined;
}

/** The logo to print, when the identity asks for it and holds a usable image. */
export function logoImage(structure: Structure): string | undefined {
  return structure.afficherLogo ? safeImageDataUrl(structure.logoDataUrl) : undefined;
}

/** The signature and stamp images to print, each only when switched on and usable. */
export function signatureImages(structure: Structure): { signature?: string; cachet?: string } {
  const signature = structure.apposerSignature ? safeImageDataUrl(structure.signatureDataUrl) : undefined;
  const cachet = structure.apposerCachet ? safeImageDataUrl(structure.cachetDataUrl) : undefined;
  return { ...(signature ? { signature } : {}), ...(cachet ? { cachet } : {}) };
}
