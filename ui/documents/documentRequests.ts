/**
 * How screens ask for an A4 document. A shell screen describes what it wants (kind, base file
 * name, orientation); the documents side builds, previews and prints it. Until a handler is
 * plugged in, the document buttons stay disabled. `OpenDocument` is a document opened in the A4
 * viewer: how to describe it in either orientation and what its actions do; module screens and
 * shell screens both open documents through this one shape.
 */
import type { DocumentDescription } from './documentDescription';
import type { Orientation } from './orientationPrefs';

export type ShellDocumentKind = 'synthese' | 'journal' | 'equipe';

export interface ShellDocumentRequest {
  genre: ShellDocumentKind;
  nomBaseFichier: string;
  orientation: 'portrait' | 'landscape';
  /** Subtitle of the statement; the last verification result for the journal. */
  sousTitre?: string;
  /** Base address of the local network server while it runs (team statement). */
  adresseServeur?: string;
}

/** How an action on a shell document ended; `message` is the sentence to show where it was asked. */
export interface DocumentOutcome {
  ok: boolean;
  message: string;
}

export interface DocumentHandler {
  /** Opens the A4 viewer on the document; a failure says why, an opened viewer needs no message. */
  preview: (request: ShellDocumentRequest) => Promise<DocumentOutcome>;
  /** Prints the document directly. */
  print: (request: ShellDocumentRequest) => Promise<DocumentOutcome>;
}

export interface OpenDocument {
  orientation: Orientation;
  describe: (orientation: Orientation) => DocumentDescription;
  /** File name of a shared copy. */
  shareName: (orientation: Orientation) => string;
  /** Saves the PDF (and opens it with `openAfter`); answers the status sentence. */
  save: (description: DocumentDescription, openAfter: boolean) => Promise<string>;
  /** Prints through the hidden frame; answers the status sentence. */
  print: (description: DocumentDescription) => string;
  /** Remembers the orientation chosen in the viewer. */
  remember?: (orientation: Orientation) => void;
  /** Shares a summary of the record (record sheets only); answers the status sentence. */
  share?: () => Promise<string>;
}
