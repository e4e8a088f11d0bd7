/**
 * The PDF writer, loaded with its fonts at the first document and kept afterwards. A failed load
 * is forgotten so that the next document tries again.
 */
import type { TDocumentDefinitions } from 'pdfmake/interfaces';
import { buildCertificateDefinition } from './pdfCertificate';
import { buildPdfDefinition } from './pdfDefinition';
import { fetchFontFromAssets, type FontSource } from './pdfFonts';
import { ROBOTO_FACES, type FontFace } from './robotoFaces';
import { base64ToBytes, saveFile, type SaveOutcome } from './saveFile';
import { orientationOf, type DocumentDescription } from './documentDescription';
import { withPdfImages } from './pngImages';

interface PdfWriter {
  createPdf(definition: TDocumentDefinitions): { getBase64(): Promise<string> };
  addFonts(fonts: Record<string, Record<FontFace, string>>): void;
  /** Browser build. */
  addVirtualFileSystem?(files: Record<string, string>): void;
  /** Node build. */
  sharedVirtualfs?: { writeFileSync(name: string, content: Uint8Array): void };
  setUrlAccessPolicy?(policy: (url: string) => boolean): void;
  setLocalAccessPolicy?(policy: (path: string) => boolean): void;
}

let fontSource: FontSource = fetchFontFromAssets;
let loading: Promise<PdfWriter> | undefined;

/** Replaces where fonts come from (scripts running outside a page read them from disk). */
export function setFontSource(source: FontSource): void {
  fontSource = source;
  loading = undefined;
  preparing = undefined;
}

async function loadWriter(): Promise<PdfWriter> {
  const module = (await import('pdfmake')) as unknown as { default?: PdfWriter } & PdfWriter;
  const writer = module.default ?? module;
  const faces = Object.entries(ROBOTO_FACES) as [FontFace, string][];
  const contents = await Promise.all(faces.map(([, file]) => fontSource(file).catch(() => null)));
  const regular = contents[0];
  if (!regular)
    throw new Error('Police Roboto introuvable : les documents PDF ne peuvent pas être produits.');
  const files: Record<string, string> = {};
  const family = {} as Record<FontFace, string>;
  faces.forEach(([face, file], i) => {
    const content = contents[i];
    // A missing face falls back to the regular one rather than failing every document.
    family[face] = content ? file : ROBOTO_FACES.normal;
    if (content) files[file] = content;
  });
  if (writer.addVirtualFileSystem) {
    writer.addVirtualFileSystem(files);
  } else if (writer.sharedVirtualfs) {
    for (const [name, content] of Object.entries(files)) {
      writer.sharedVirtualfs.writeFileSync(name, base64ToBytes(content));
    }
  }
  writer.addFonts({ Roboto: family });
  // Documents never fetch anything: images arrive as data URLs and fonts are already registered.
  writer.setUrlAccessPolicy?.(() => false);
  writer.setLocalAccessPolicy?.(() => false);
  return writer;
}

/** The loaded writer; loads it at the first call. */
export function pdfWriter(): Promise<PdfWriter> {
  loading ??= loadWriter().catch((error: unknown) => {
    loading = undefined;
    throw error;
  });
  return loading;
}

/**
 * A two-page landscape table in the documents' faces: laying it out once runs the writer's font,
 * table, page-break and compression code, which the engine then keeps compiled.
 */
function warmUpDefinition(): TDocumentDefinitions {
  const row = (i: number) =>
    Array.from({ length: 9 }, (_, column) => `Ligne ${i} · colonne ${column} : éèà 1 250 000`);
  return {
    pageSize: 'A4',
    pageOrientation: 'landscape',
    defaultStyle: { font: 'Roboto', fontSize: 8 },
    content: [
      { text: 'Préparation', bold: true, fontSize: 14 },
      {
        table: {
          headerRows: 1,
          dontBreakRows: true,
          widths: Array.from({ length: 9 }, () => '*'),
          body: [
            row(0).map((text) => ({ text, bold: true })),
            ...Array.from({ length: 60 }, (_, i) => row(i + 1)),
          ],
        },
      },
    ],
  };
}

let preparing: Promise<void> | undefined;

/**
 * Loads the writer and lays out a throwaway document, once, so that the first real document costs
 * what the later ones do: loading the writer, decoding the faces and the engine's first runs of the
 * layout code otherwise add about a second to it. For idle time while a document is on screen; a
 * failure is left for the real document to report.
 */
export function preparePdfWriter(): Promise<void> {
  preparing ??= pdfWriter()
    .then((writer) => writer.createPdf(warmUpDefinition()).getBase64())
    .then(
      () => undefined,
      () => {
        preparing = undefined;
      },
    );
  return preparing;
}

/** The PDF of a description, as base64. Rejects when the writer fails (an unreadable image, for instance). */
export async function generatePdf(description: DocumentDescription): Promise<string> {
  // A preparation under way finishes first: two layouts at once would only slow both down.
  await preparing;
  const [writer, structure] = await Promise.all([pdfWriter(), withPdfImages(description.structure)]);
  const definition = description.certificat
    ? buildCertificateDefinition(description.certificat, orientationOf(description))
    : buildPdfDefinition({ ...description, structure });
  return writer.createPdf(definition).getBase64();
}

/** The file name with ".pdf" appended unless it already ends so. */
export function pdfFileName(name: string): string {
  return name.toLowerCase().endsWith('.pdf') ? name : `${name}.pdf`;
}

/** Builds the PDF and saves it; the outcome is the save operation's. */
export async function exportPdf(
  description: DocumentDescription,
  fileName: string,
  openAfter = true,
): Promise<SaveOutcome> {
  const base64 = await generatePdf(description);
  return saveFile(pdfFileName(fileName), 'application/pdf', base64, openAfter);
}
