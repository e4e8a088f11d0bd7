/**
 * How shell screens ask for an A4 document. The shell describes what it wants (kind, base file
 * name, orientation); the documents side builds, previews and prints it. Until a handler is
 * plugged in, the document buttons stay disabled.
 */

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
