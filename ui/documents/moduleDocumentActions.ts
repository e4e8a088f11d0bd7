/**
 * The viewer actions of a module screen's documents: save (or open externally), print and build
 * for sharing, each answering the sentence the screen shows.
 */
import { orientationOf, type DocumentDescription, type ModuleDocumentKind } from './documentDescription';
import { moduleDocumentFileName } from './documentKinds';
import { modulePrintMessage, moduleSaveMessage } from './documentMessages';
import { exportPdf } from './pdfWriter';
import { printDocument } from './printDocument';

/** Saves the document as PDF under its time-stamped name; `openAfter` opens it in the external reader. */
export async function saveModuleDocument(
  description: DocumentDescription,
  kind: ModuleDocumentKind,
  moduleId: string,
  openAfter: boolean,
  timestamp: number = Date.now(),
): Promise<string> {
  const orientation = orientationOf(description);
  try {
    const name = moduleDocumentFileName(kind, moduleId, orientation, timestamp);
    return moduleSaveMessage(await exportPdf(description, name, openAfter), orientation);
  } catch (error) {
    return moduleSaveMessage({ error }, orientation);
  }
}

/** Prints the document through the hidden frame. */
export function printModuleDocument(description: DocumentDescription): string {
  const orientation = orientationOf(description);
  try {
    return modulePrintMessage(printDocument(description), orientation);
  } catch (error) {
    return modulePrintMessage({ error }, orientation);
  }
}
