/**
 * The sync package file: export of this installation's registers and deletions, and import of the
 * other installation's file into one merge with its team message.
 */
import { APPLICATION } from '../core/catalogue/application';
import { moduleByTable } from '../core/catalogue/catalogue';
import type { LocalStore } from '../core/store/database';
import type { Conflict } from '../core/store/syncCompare';
import { importSyncPackage, readSyncExport } from '../core/store/syncPackage';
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

export interface SyncImportRequest {
  store: LocalStore;
  file: Blob;
  user: string;
  step?: StepReporter;
}

export interface SyncImportOutcome {
  message: string;
  conflicts: Conflict[];
}

/**
 * Reads, parses and merges a package. Any failure (unreadable file, invalid JSON, store error)
 * gives the single invalid-file message, and the merge being one transaction, nothing is written.
 */
export async function importSyncFile(request: SyncImportRequest): Promise<SyncImportOutcome> {
  const step = request.step ?? (async () => undefined);
  try {
    await step('Lecture du paquet…');
    const text = await request.file.text();
    const parsed: unknown = JSON.parse(text);
    await step('Fusion des fiches…');
    const done = await importSyncPackage(request.store, parsed, request.user, (table) => {
      void step(`Fusion : ${moduleByTable(table).nom}…`);
    });
    return {
      message:
        `Synchronisation : ${done.ajoutes} ajouté(s), ${done.remplaces} mis à jour, ` +
        `${done.supprimes} supprimé(s), ${done.conflits.length} conflit(s) à arbitrer.`,
      conflicts: done.conflits,
    };
  } catch (error) {
    console.error('Import du paquet de synchronisation refusé :', error);
    return { message: SYNC_FILE_INVALID, conflicts: [] };
  }
}
