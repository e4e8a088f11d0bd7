/**
 * Geometry of the document viewer: the A4 sheet in CSS pixels, how a description is cut into
 * on-screen pages, and how the zoom fits the sheet into the stage.
 */
import type { DocumentDescription } from './documentDescription';
import type { Orientation } from './orientationPrefs';

export type ZoomMode = 'width' | 'page' | 'manual';

export const MIN_ZOOM = 0.2;
export const MAX_ZOOM = 2;
const ZOOM_STEP = 0.12;

/** A4 at 96 pixels per inch. */
export function sheetSize(orientation: Orientation): { width: number; height: number } {
  return orientation === 'landscape' ? { width: 1123, height: 794 } : { width: 794, height: 1123 };
}

/** Rows per on-screen page of a table document. */
export function rowsPerPage(orientation: Orientation): number {
  return orientation === 'landscape' ? 12 : 18;
}

export interface SheetPage {
  /** Index of the first table row of the page in the whole document. */
  debut: number;
  /** Index after its last row. */
  fin: number;
  derniere: boolean;
}

/**
 * On-screen pages: a document with sections, pairs or a certificate is one page holding
 * everything; a table is cut into pages of a fixed number of rows. Always at least one page.
 */
export function sheetPages(
  description: DocumentDescription,
  orientation: Orientation,
  certificate = false,
): SheetPage[] {
  const rows = description.lignes.length;
  const whole =
    certificate ||
    description.certificat !== undefined ||
    (description.sections?.length ?? 0) > 0 ||
    (description.pairesFiche?.length ?? 0) > 0;
  if (whole || rows === 0) return [{ debut: 0, fin: rows, derniere: true }];
  const size = rowsPerPage(orientation);
  const pages: SheetPage[] = [];
  for (let start = 0; start < rows; start += size) {
    const end = Math.min(rows, start + size);
    pages.push({ debut: start, fin: end, derniere: end >= rows });
  }
  return pages;
}

function round(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.round(value * factor) / factor;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

export function zoomOut(zoom: number): number {
  return Math.max(MIN_ZOOM, round(zoom - ZOOM_STEP, 3));
}

export function zoomIn(zoom: number): number {
  return Math.min(MAX_ZOOM, round(zoom + ZOOM_STEP, 3));
}

export interface FitInput {
  mode: ZoomMode;
  zoom: number;
  stageWidth: number;
  stageHeight: number;
  sheetWidth: number;
  sheetHeight: number;
  /** Height of the sheet's content, which may exceed the nominal height. */
  contentHeight: number;
}

/** The zoom to use and the size of the scaled frame that holds the sheet. */
export function fitZoom(input: FitInput): { zoom: number; frameWidth: number; frameHeight: number } {
  const available = Math.max(240, input.stageWidth - 20);
  const availableHeight = Math.max(240, input.stageHeight - 20);
  const height = Math.max(input.sheetHeight, input.contentHeight);
  let z = input.zoom;
  if (input.mode === 'width') z = Math.min(1, round(available / input.sheetWidth, 4));
  if (input.mode === 'page') {
    z = Math.min(1, round(Math.min(available / input.sheetWidth, availableHeight / height), 4));
  }
  z = clampZoom(z);
  const zoom = input.mode !== 'manual' && Math.abs(z - input.zoom) <= 0.004 ? input.zoom : z;
  return { zoom, frameWidth: Math.ceil(input.sheetWidth * zoom), frameHeight: Math.ceil(height * zoom) };
}
