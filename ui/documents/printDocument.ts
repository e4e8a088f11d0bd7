/**
 * Printing a description through a hidden frame. On the desktop every path ends in a print
 * dialog: when the frame cannot be used, the main window prints instead.
 */
import type { DocumentDescription } from './documentDescription';
import { renderCertificatePrintPage } from './certificatePrintPage';
import { renderPrintPage } from './printPage';
import { paginatePrintPage } from './printPagination';
import type { Orientation } from './orientationPrefs';

export interface PrintOutcome {
  ok: boolean;
  message: string;
}

const SENT = "Aperçu d'impression A4 envoyé vers l'imprimante.";
const FALLBACK = "Fenêtre d'impression ouverte.";

function printMainWindow(): PrintOutcome {
  try {
    window.print();
  } catch {
    // Nothing else can be offered; the message still says a dialog was asked for.
  }
  return { ok: true, message: FALLBACK };
}

/** Numbers the frame's sheets once its images are decoded; the margin box stays if that fails. */
async function numberSheets(target: Document, orientation: Orientation): Promise<void> {
  await Promise.all(Array.from(target.images, (img) => img.decode().catch(() => undefined)));
  try {
    paginatePrintPage(target, orientation);
  } catch {
    // The engine's own numbering, where it has one, remains.
  }
}

/** Prints the description (portrait when it names no orientation). */
export function printDocument(description: DocumentDescription): PrintOutcome {
  let frame: HTMLIFrameElement | undefined;
  try {
    const orientation = description.orientation ?? 'portrait';
    const html = description.certificat
      ? renderCertificatePrintPage(description.certificat, orientation)
      : renderPrintPage({ ...description, orientation });
    frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    Object.assign(frame.style, {
      position: 'fixed',
      right: '0',
      bottom: '0',
      width: '0',
      height: '0',
      border: '0',
      visibility: 'hidden',
    });
    document.body.appendChild(frame);
    const target = frame.contentDocument;
    if (!target) {
      frame.remove();
      return printMainWindow();
    }
    target.open();
    target.write(html);
    target.close();
    const printed = frame;
    setTimeout(() => {
      void numberSheets(target, orientation).then(() => {
        try {
          printed.contentWindow?.focus();
          if (!printed.contentWindow) throw new Error('frame closed');
          printed.contentWindow.print();
        } catch {
          printMainWindow();
        }
        setTimeout(() => printed.remove(), 3000);
      });
    }, 180);
    return { ok: true, message: SENT };
  } catch {
    frame?.remove();
    return printMainWindow();
  }
}
