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

export interface DocumentHandler {
  /** Opens the A4 viewer on the document. */
  preview: (request: ShellDocumentRequest) => void;
  /** Prints the document directly. */
  print: (request: ShellDocumentRequest) => void;
}
