/**
 * Images are redrawn on a canvas: at import, so that what the identity stores and the PDF writer
 * reads is our own encoding rather than the outside file's; and before layout, since the PDF
 * writer reads PNG and JPEG only, for WebP images that were stored earlier or came back from a
 * backup or a snapshot.
 */
import type { Structure } from '../core/structure';
import { safeImageDataUrl } from './imageData';
import { fitsSideLimit } from './imageHeader';

const WEBP_PREFIX = 'data:image/webp;';

/**
 * Draws a data URL on a canvas and answers it encoded anew as `type`. The decoded size is checked
 * again before the canvas is made, whatever the header said.
 */
export function redrawImage(dataUrl: string, type: 'image/png' | 'image/jpeg'): Promise<string> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      try {
        const size = { width: image.naturalWidth, height: image.naturalHeight };
        if (!fitsSideLimit(size)) throw new Error('image vide ou trop grande');
        const canvas = document.createElement('canvas');
        canvas.width = size.width;
        canvas.height = size.height;
        const context = canvas.getContext('2d');
        if (!context) throw new Error('dessin impossible');
        context.drawImage(image, 0, 0);
        resolve(canvas.toDataURL(type, 0.92));
      } catch (error) {
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    };
    image.onerror = () => reject(new Error('image illisible'));
    image.src = dataUrl;
  });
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
      converted[key] = await redrawImage(url, 'image/png');
    } catch {
      converted[key] = '';
    }
  }
  return converted;
}
