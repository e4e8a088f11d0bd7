/**
 * Images of the organisation identity (logo, signature, stamp) are data URLs typed into the
 * settings, but they also come back from restored backups and local-network snapshots. Only a
 * well-formed base64 PNG, JPEG or WebP data URL is ever placed into a document; anything else
 * prints no image.
 */
import type { Structure } from '../core/structure';

const IMAGE_DATA_URL = /^data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/]+={0,2}$/;

/** The value when it is a base64 PNG, JPEG or WebP data URL; otherwise undefined. */
export function safeImageDataUrl(value: unknown): string | undefined {
  return typeof value === 'string' && IMAGE_DATA_URL.test(value) ? value : undefined;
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
