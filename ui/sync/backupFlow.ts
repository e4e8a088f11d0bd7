/**
 * Export and restore of the encrypted backup, step by step, with the step texts a long run shows.
 * The screens supply the store, the identity, the save operation and where the steps are told.
 */
import { bytesToBase64 } from '../documents/saveFile';
import type { SaveOutcome } from '../documents/saveFile';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { importBackup } from '../core/store/backup';
import { hasRecordShape } from '../core/store/recordShape';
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
  parseBackupText,
  type SealedBackup,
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

/** Lets the page handle input and paint between two slices of a long computation. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Bytes encoded between two pauses; a multiple of 3, so the slices' encodings join into one. */
const BASE64_SLICE = 3 << 19;

/**
 * Base64 of bytes. The platform's own encoder does a file of several hundred megabytes in a
 * fraction of a second and in one copy; without it, slice by slice so the page is not held.
 */
export async function base64Of(bytes: Uint8Array): Promise<string> {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const parts: string[] = [];
  for (let from = 0; from < bytes.length; from += BASE64_SLICE) {
    parts.push(bytesToBase64(bytes.subarray(from, from + BASE64_SLICE)));
    if (from + BASE64_SLICE < bytes.length) await yieldToPage();
  }
  return parts.join('');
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

/** Reads the register and encrypts it; the records are no longer held once this returns. */
async function sealRegister(request: ExportRequest, now: Date, step: StepReporter): Promise<SealedBackup> {
  await step('Lecture des fiches…');
  const records: Record<string, unknown[]> = {};
  for (const m of CATALOGUE) records[m.table] = await readAll(request.store, m.table);
  await step('Chiffrement AES-256-GCM…');
  return encryptBackup(backupContent(request.structure, records, now), request.passphrase);
}

/** The file as base64; the file's bytes are no longer held once this returns. */
async function encodedFile(sealed: SealedBackup): Promise<string> {
  return base64Of(await backupFileBytes(sealed, yieldToPage));
}

/**
 * Reads every module store, encrypts, and saves the file. A failed save is an outcome (its
 * message); a failure before the save throws with the sentence to show. Each stage drops what it
 * no longer needs: a large register passes through several copies of a few hundred megabytes.
 */
export async function exportBackup(request: ExportRequest): Promise<ExportOutcome> {
  const step = request.step ?? silent;
  const now = (request.now ?? (() => new Date()))();
  const sealed = await sealRegister(request, now, step);
  await step('Écriture du fichier…');
  const outcome = await request.save(backupFileName(now), 'application/json', await encodedFile(sealed));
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
    const sealed = await parseBackupText(request.fileText, yieldToPage);
    await step('Déchiffrement…');
    const content = await decryptBackup(sealed, request.passphrase);
    let rows = 0;
    for (const m of CATALOGUE) {
      const list = content[m.table];
      if (!Array.isArray(list)) continue;
      // A nested value would be restored, then break every screen that shows the record.
      if (!list.every((r) => hasRecordShape(m.table, r)))
        throw new BackupError('contenu', `Une fiche de ${m.table} est malformée.`);
      rows += list.length;
    }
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
