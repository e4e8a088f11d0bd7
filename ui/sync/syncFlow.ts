/**
 * The sync package file: export of this installation's registers and deletions, and import of the
 * other installation's file: read and counted first, then merged in one transaction with its team
 * message.
 */
import { APPLICATION } from '../core/catalogue/application';
import { moduleByTable } from '../core/catalogue/catalogue';
import type { LocalStore } from '../core/store/database';
import type { Conflict } from '../core/store/syncCompare';
import { StoreError } from '../core/store/errors';
import {
  importSyncPackage,
  previewSyncPackage,
  readSyncExport,
  type SyncPreviewRow,
} from '../core/store/syncPackage';
import { base64Of, type SaveOperation, type StepReporter } from './backupFlow';

export const SYNC_FILE_INVALID = 'Fichier de synchronisation invalide.';

export interface SyncPackage {
  version_format: 1;
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, unknown[]>;
  tombstones: unknown[];
}

/** The file name: "sync-ong-" + milliseconds since 1970 + ".json". */
export function syncFileName(now: Date): string {
  return `sync-${APPLICATION.codeCourt.toLowerCase()}-${now.getTime()}.json`;
}

/** A short name of this installation: the short code and the start of the owner account's identifier. */
export function deviceLabel(ownerId: string): string {
  return `${APPLICATION.codeCourt.toLowerCase()}-${ownerId.slice(0, 8)}`;
}

export interface SyncExportRequest {
  store: LocalStore;
  device: string;
  save: SaveOperation;
  now?: () => Date;
}

/** Writes the package file; resolves with the team message (a failed save is its own message). */
export async function exportSyncPackage(request: SyncExportRequest): Promise<string> {
  const now = (request.now ?? (() => new Date()))();
  const { tables, tombstones } = await readSyncExport(request.store);
  const pkg: SyncPackage = {
    version_format: 1,
    appareil_emetteur: request.device,
    genere_le: now.toISOString(),
    tables,
    tombstones,
  };
  const bytes = new TextEncoder().encode(JSON.stringify(pkg, null, 2));
  const outcome = await request.save(syncFileName(now), 'application/json', await base64Of(bytes));
  return outcome.ok
    ? `Paquet de synchronisation exporté (incluant ${tombstones.length} suppression(s)). ${outcome.message}`
    : outcome.message;
}

export interface SyncReadRequest {
  store: LocalStore;
  file: Blob;
  step?: StepReporter;
}

/** A received package, read and checked, with what it would do here. */
export interface SyncPreview {
  /** The parsed package, merged as it is on "Appliquer". */
  parsed: unknown;
  /** Per module in catalogue order, the counts the merge would give on the store as read. */
  rows: SyncPreviewRow[];
}

export type SyncReadOutcome = { ok: true; preview: SyncPreview } | { ok: false; message: string };

export interface SyncApplyRequest {
  store: LocalStore;
  parsed: unknown;
  user: string;
  step?: StepReporter;
}

export interface SyncImportOutcome {
  ok: boolean;
  message: string;
  conflicts: Conflict[];
}

export const SYNC_IMPORT_CANCELLED = "Import du paquet annulé : rien n'a été modifié.";

/**
 * The invalid-file message; a record of the wrong shape adds the sentence naming its module and
 * field, so that the sender knows what to correct.
 */
function refusalText(error: unknown): string {
  return error instanceof StoreError && error.code === 'fiche_invalide'
    ? `${SYNC_FILE_INVALID} ${error.message}`
    : SYNC_FILE_INVALID;
}

const noSteps: StepReporter = async () => undefined;

async function parseSyncFile(file: Blob, step: StepReporter): Promise<unknown> {
  await step('Lecture du paquet…');
  return JSON.parse(await file.text()) as unknown;
}

/**
 * Reads, parses and checks a package and counts what it would do, writing nothing. Any failure
 * (unreadable file, invalid JSON, a malformed record, store error) is the invalid-file message.
 */
export async function readSyncFile(request: SyncReadRequest): Promise<SyncReadOutcome> {
  const step = request.step ?? noSteps;
  try {
    const parsed = await parseSyncFile(request.file, step);
    await step('Comparaison avec les fiches de cet appareil…');
    return { ok: true, preview: { parsed, rows: await previewSyncPackage(request.store, parsed) } };
  } catch (error) {
    console.error('Paquet de synchronisation refusé :', error);
    return { ok: false, message: refusalText(error) };
  }
}

/**
 * Merges a read package, in one transaction, and gives the team message with the merge's own
 * counts (the store may have changed since the preview). A failure writes nothing and is the
 * invalid-file message.
 */
export async function applySyncPackage(request: SyncApplyRequest): Promise<SyncImportOutcome> {
  const step = request.step ?? noSteps;
  try {
    await step('Fusion des fiches…');
    const done = await importSyncPackage(request.store, request.parsed, request.user, (table) => {
      void step(`Fusion : ${moduleByTable(table).nom}…`);
    });
    return {
      ok: true,
      message:
        `Synchronisation : ${done.ajoutes} ajouté(s), ${done.remplaces} mis à jour, ` +
        `${done.supprimes} supprimé(s), ${done.conflits.length} conflit(s) à arbitrer.`,
      conflicts: done.conflits,
    };
  } catch (error) {
    console.error('Import du paquet de synchronisation refusé :', error);
    return { ok: false, message: refusalText(error), conflicts: [] };
  }
}

/** Reads and merges a package at once, without counting first what it would do. */
export async function importSyncFile(
  request: SyncReadRequest & { user: string },
): Promise<SyncImportOutcome> {
  let parsed: unknown;
  try {
    parsed = await parseSyncFile(request.file, request.step ?? noSteps);
  } catch (error) {
    console.error('Paquet de synchronisation illisible :', error);
    return { ok: false, message: SYNC_FILE_INVALID, conflicts: [] };
  }
  return applySyncPackage({ ...request, parsed });
}
