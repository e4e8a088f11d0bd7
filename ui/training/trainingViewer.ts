/**
 * The training documents as the A4 viewer opens them: how each is described in either
 * orientation, its file name and what its save and print actions say. The orientation chosen in
 * the viewer is not remembered: every opening starts in portrait.
 */
import type { DocumentDescription } from '../documents/documentDescription';
import { certificateFileName, type CertificateBlock } from '../documents/certificate';
import { exportPdf } from '../documents/pdfWriter';
import { printDocument } from '../documents/printDocument';
import type { Structure } from '../core/structure';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { OpenDocument } from '../documents/documentRequests';
import type { Orientation } from '../documents/orientationPrefs';
import { certificateDescription, evaluationDocument, evaluationFileName } from './certificates';

interface Wording {
  saved: string;
  opened: string;
  printed: string;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function viewerDocument(
  describe: (orientation: Orientation) => DocumentDescription,
  fileName: string,
  wording: Wording,
): OpenDocument {
  return {
    orientation: 'portrait',
    describe,
    shareName: () => fileName,
    save: async (description, openAfter) => {
      try {
        const outcome = await exportPdf(description, fileName, openAfter);
        return outcome.message || (openAfter ? wording.opened : wording.saved);
      } catch (error) {
        return `Erreur export PDF : ${errorText(error)}`;
      }
    },
    print: (description) => {
      try {
        return printDocument(description).message || wording.printed;
      } catch (error) {
        return `Erreur d'impression : ${errorText(error)}`;
      }
    },
  };
}

/** The evaluation subject, or its answer key with `corrige`, in the viewer. */
export function evaluationViewerDocument(
  module: ModuleDefinition,
  learner: string,
  best: number | undefined,
  corrige: boolean,
  structure: Structure,
  now: Date,
): OpenDocument {
  return viewerDocument(
    (orientation) => evaluationDocument(module, learner, best, corrige, structure, orientation, now),
    evaluationFileName(module, corrige),
    { saved: 'Document PDF enregistré.', opened: 'Document PDF ouvert.', printed: 'Impression prête.' },
  );
}

/** A certificate or the diploma in the viewer. */
export function certificateViewerDocument(block: CertificateBlock, structure: Structure): OpenDocument {
  return viewerDocument(
    (orientation) => certificateDescription(block, structure, orientation),
    certificateFileName(block),
    {
      saved: 'Titre PDF enregistré.',
      opened: 'Titre PDF ouvert.',
      printed: 'Impression du titre officiel prête.',
    },
  );
}
