/**
 * Export and restore of the encrypted backup, step by step, with the step texts a long run shows.
 * The screens supply the store, the identity, the save operation and where the steps are told.
 */
import { bytesToBase64 } from '../documents/saveFile';
import type { SaveOutcome } from '../documents/saveFile';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { importBackup } from '../core/store/backup';
import type { LocalStore } from '../core/store/database';
import { readAll } from '../core/store/records';
import { readStructure, type Structure } from '../core/structure';
import {
  backupContent,
  backupFileBytes,
  backupFileName,
  BackupError,
  decryptBackup,
  encryptBackup,
  readBackupFile,
} from './backupFile';

export const RESTORE_FAILED = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const EXPORT_FAILED = 'Échec de la sauvegarde.';

export type SaveOperation = (
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres?: boolean,
) => Promise<SaveOutcome>;

/** Tells the user which step a long run is at; resolves once the text had a chance to show. */
export type StepReporter = (text: string) => Promise<void>;

const silent: StepReporter = async () => undefined;

/** Base64 of bytes, by the platform's own encoder when it has one. */
export function base64Of(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  return typeof native === 'function' ? native.call(bytes) : bytesToBase64(bytes);
}

export interface ExportRequest {
  store: LocalStore;
  /** The identity as the shell holds it (edits not yet stored included). */
  structure: Structure;
  passphrase: string;
  save: SaveOperation;
  now?: () => Date;
  step?: StepReporter;
}

export interface ExportOutcome {
  /** True when the file was handed to the save operation and it succeeded. */
  saved: boolean;
  message: string;
}

/**
 * Reads every module store, encrypts, and saves the file. A failed save is an outcome (its
 * message); a failure before the save throws with the sentence to show.
 */
export async function exportBackup(request: ExportRequest): Promise<ExportOutcome> {
  const step = request.step ?? silent;
  const now = (request.now ?? (() => new Date()))();
  await step('Lecture des fiches…');
  const records: Record<string, unknown[]> = {};
  for (const m of CATALOGUE) records[m.table] = await readAll(request.store, m.table);
  await step('Chiffrement AES-256-GCM…');
  const sealed = await encryptBackup(backupContent(request.structure, records, now), request.passphrase);
  await step('Écriture du fichier…');
  const outcome = await request.save(
    backupFileName(now),
    'application/json',
    base64Of(backupFileBytes(sealed)),
  );
  return outcome.ok
    ? { saved: true, message: `Sauvegarde chiffrée AES-256-GCM créée. ${outcome.message}` }
    : { saved: false, message: outcome.message };
}

export interface RestoreRequest {
  store: LocalStore;
  fileText: string;
  passphrase: string;
  user: string;
  step?: StepReporter;
}

export interface RestoreOutcome {
  message: string;
  /** The identity to show from now on, when the backup carried one. */
  structure?: Structure;
}

/**
 * Parses, decrypts and restores. Every failure (unreadable file, wrong passphrase, altered bytes,
 * refused content, store error) becomes one BackupError with the single restore sentence, so a
 * wrong passphrase is not told apart from a damaged file; nothing is written unless all succeeds.
 */
export async function restoreBackup(request: RestoreRequest): Promise<RestoreOutcome> {
  const step = request.step ?? silent;
  try {
    await step('Lecture du fichier…');
    const sealed = readBackupFile(JSON.parse(request.fileText));
    await step('Déchiffrement…');
    const content = await decryptBackup(sealed, request.passphrase);
    const rows = CATALOGUE.reduce((n, m) => {
      const list = content[m.table];
      return n + (Array.isArray(list) ? list.length : 0);
    }, 0);
    await step(`Restauration de ${rows} fiche(s)…`);
    const done = await importBackup(request.store, content, request.user);
    return {
      message: `Sauvegarde restaurée : ${done.tablesRestaurees} module(s), ${done.lignesRestaurees} fiche(s).`,
      ...(done.structure ? { structure: readStructure(done.structure) } : {}),
    };
  } catch (error) {
    throw new BackupError('fichier_invalide', RESTORE_FAILED, { cause: error });
  }
}
