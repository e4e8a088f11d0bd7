/**
 * The PDF writer reads PNG and JPEG only, while the settings accept WebP too: a WebP image is
 * redrawn as PNG, at import (so the identity stores PNG) and before layout (for WebP images that
 * were stored earlier or came back from a backup or a snapshot).
 */
import type { Structure } from '../core/structure';
import { safeImageDataUrl } from './imageData';

const WEBP_PREFIX = 'data:image/webp;';

/** Draws a data URL on a canvas and answers it as a PNG data URL. */
function redrawAsPng(dataUrl: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      try {
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        if (!context || canvas.width === 0 || canvas.height === 0) throw new Error('image vide');
        context.drawImage(image, 0, 0);
        resolve(canvas.toDataURL('image/png'));
      } catch (error) {
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    };
    image.onerror = () => reject(new Error('image illisible'));
    image.src = dataUrl;
  });
}

/** The same image as a PNG data URL when it is WebP; any other data URL unchanged. */
export async function pngWhenWebp(dataUrl: string): Promise<string> {
  return dataUrl.startsWith(WEBP_PREFIX) ? redrawAsPng(dataUrl) : dataUrl;
}

const IMAGE_KEYS = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;

/**
 * The identity with its WebP images redrawn as PNG, ready for the PDF writer. An image that cannot
 * be redrawn is left out (the document prints without it) rather than failing the document.
 */
export async function withPdfImages(structure: Structure): Promise<Structure> {
  const converted = { ...structure };
  for (const key of IMAGE_KEYS) {
    const url = safeImageDataUrl(structure[key]);
    if (!url?.startsWith(WEBP_PREFIX)) continue;
    try {
      converted[key] = await redrawAsPng(url);
    } catch {
      converted[key] = '';
    }
  }
  return converted;
}
