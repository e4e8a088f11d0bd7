/**
 * The documents the shell opens in the A4 viewer: a module screen's (record sheet, list
 * statement, blank form) and the shell's own (summary report, journal and team statements).
 */
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { readJournal } from '../core/store/journal';
import { readAll } from '../core/store/records';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import { orientationOf, type DocumentDescription } from '../documents/documentDescription';
import { shellDocumentMessage } from '../documents/documentMessages';
import { blankForm, listStatement, moduleDocumentFileName, recordSheet } from '../documents/documentKinds';
import { printModuleDocument, saveModuleDocument } from '../documents/moduleDocumentActions';
import { exportPdf } from '../documents/pdfWriter';
import { printDocument } from '../documents/printDocument';
import {
  auditJournalStatement,
  SHELL_DOCUMENT_FILES,
  summaryReport,
  teamAccessStatement,
} from '../documents/shellDocuments';
import { recordSummary, shareOnWhatsapp, SUMMARY_SHARED } from '../documents/whatsapp';
import type { Orientation } from '../documents/orientationPrefs';
import type { WorkspaceDocumentRequest } from '../workspace/screenContract';
import { roleLabel, type Compte } from '../core/accounts';
import type { DocumentHandler, OpenDocument, ShellDocumentRequest } from '../documents/documentRequests';
import { LISTED_ENTRIES } from './JournalScreen';

/** A module screen's document (record sheet, list statement or blank form). */
export function moduleDocument(request: WorkspaceDocumentRequest, structure: Structure): OpenDocument {
  const { module, enregistrements, genre } = request;
  const identity = request.structure ?? structure;
  const describe = (orientation: Orientation): DocumentDescription => {
    if (genre === 'fiche') return recordSheet(module, enregistrements[0] ?? {}, identity, orientation);
    if (genre === 'vierge') return blankForm(module, identity, orientation);
    return listStatement(
      module,
      enregistrements,
      identity,
      orientation,
      request.profilAlignement,
      new Date(),
      request.titre,
    );
  };
  const record = enregistrements[0];
  return {
    orientation: request.orientation,
    describe,
    shareName: (orientation) => moduleDocumentFileName(genre, module.id, orientation),
    save: (description, openAfter) => saveModuleDocument(description, genre, module.id, openAfter),
    print: (description) => printModuleDocument(description),
    remember: request.changerOrientation,
    ...(genre === 'fiche' && record
      ? {
          share: async () => {
            await shareOnWhatsapp(recordSummary(module, record, identity));
            return SUMMARY_SHARED;
          },
        }
      : {}),
  };
}

/** What a shell document needs from the store and the session. */
export interface ShellDocumentSources {
  store: LocalStore;
  structure: Structure;
  accounts: readonly Compte[];
  /** On a secondary device: the tables of the latest snapshot, read instead of the local store. */
  secondaryTables?: Readonly<Record<string, readonly RecordValues[]>>;
}

async function shellDescriber(
  request: ShellDocumentRequest,
  sources: ShellDocumentSources,
): Promise<(orientation: Orientation) => DocumentDescription> {
  const { store, structure } = sources;
  if (request.genre === 'journal') {
    // The statement holds what the journal screen lists, never the whole journal.
    const entries = await readJournal(store, LISTED_ENTRIES);
    return (orientation) => auditJournalStatement(entries, structure, request.sousTitre, orientation);
  }
  if (request.genre === 'equipe') {
    const accounts = sources.accounts.map((a) => ({
      identifiant: a.identifiant,
      nom_complet: a.nom_complet,
      role: a.role,
      actif: a.actif !== false,
      premier_acces: a.premier_acces === true,
    }));
    return (orientation) =>
      teamAccessStatement(accounts, structure, roleLabel, request.adresseServeur, orientation);
  }
  const remote = sources.secondaryTables;
  const modules = await Promise.all(
    CATALOGUE.map(async (module) => ({
      module,
      records: remote ? [...(remote[module.table] ?? [])] : await readAll(store, module.table),
    })),
  );
  return (orientation) => summaryReport(modules, structure, remote !== undefined, orientation);
}

/** One of the shell's documents (summary report, journal statement, team statement). */
export async function shellDocument(
  request: ShellDocumentRequest,
  sources: ShellDocumentSources,
): Promise<OpenDocument> {
  const describe = await shellDescriber(request, sources);
  const fileName = SHELL_DOCUMENT_FILES[request.genre];
  return {
    orientation: request.orientation,
    describe,
    shareName: fileName,
    save: async (description, openAfter) => {
      try {
        const outcome = await exportPdf(description, fileName(orientationOf(description)), openAfter);
        return shellDocumentMessage(openAfter ? 'ouvrir' : 'enregistrer', outcome.message);
      } catch (error) {
        return `Erreur export PDF : ${error instanceof Error ? error.message : String(error)}`;
      }
    },
    print: (description) => {
      try {
        return shellDocumentMessage('imprimer', printDocument(description).message);
      } catch (error) {
        return `Erreur d'impression : ${error instanceof Error ? error.message : String(error)}`;
      }
    },
  };
}

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The shell's document actions. `show` puts an opened document in the viewer; `locks` counts the
 * locks so far: a document that is ready only after a lock is dropped, not shown to whoever
 * unlocked.
 */
export function shellDocumentActions(
  sources: () => ShellDocumentSources,
  show: (opened: OpenDocument) => void,
  locks: () => number,
): DocumentHandler {
  return {
    preview: async (request) => {
      const asked = locks();
      try {
        const opened = await shellDocument(request, sources());
        if (locks() === asked) show(opened);
        return { ok: true, message: '' };
      } catch (error) {
        return { ok: false, message: `Le document n'a pas pu être préparé : ${reason(error)}` };
      }
    },
    print: async (request) => {
      const asked = locks();
      let opened: OpenDocument;
      try {
        opened = await shellDocument(request, sources());
      } catch (error) {
        return { ok: false, message: `Erreur d'impression : ${reason(error)}` };
      }
      if (locks() !== asked) return { ok: true, message: '' };
      const message = opened.print(opened.describe(opened.orientation));
      return { ok: !message.startsWith("Erreur d'impression"), message };
    },
  };
}
