/**
 * Export and restore of the encrypted backup, step by step, with the step texts a long run shows.
 * The screens supply the store, the identity, the save operation and where the steps are told.
 */
import { hostBridgePresent } from '../core/bridge';
import { bytesToBase64 } from '../documents/saveFile';
import type { SaveOutcome } from '../documents/saveFile';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { importBackup, type BackupImport } from '../core/store/backup';
import { StoreError } from '../core/store/errors';
import { plainRecord } from '../core/store/recordShape';
import type { LocalStore } from '../core/store/database';
import { readAll, type StoredRecord } from '../core/store/records';
import { readStructure, type Structure } from '../core/structure';
import { failureText } from '../workspace/recordChannel';
import { backupContentBytes, backupFileName } from './backupContent';
import { decryptBackup, encryptBackupBytes } from './backupCrypto';
import { BackupError, type SealedBackup } from './backupFile';
import { backupFileBytes, parseBackupBlob, parseBackupText, writeBackupFile } from './backupFileText';
import { openHostPieceWriter, pieceBytes, saveInPieces, type OpenPieceWriter } from './savedInPieces';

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
  /**
   * Saves the file in pieces instead of one base64 text: the host's writer in the application
   * window (the default there), none in a browser, where `save` downloads the file.
   */
  pieces?: OpenPieceWriter | null;
  /** Bytes of file in one piece; the device's setting by default. */
  pieceBytes?: number;
  now?: () => Date;
  step?: StepReporter;
}

export interface ExportOutcome {
  /** True when the file was handed to the save operation and it succeeded. */
  saved: boolean;
  message: string;
}

/**
 * Reads the register and encrypts it, one module at a time: the records of one module are held
 * while they are written as JSON, never the whole register's.
 */
async function sealRegister(request: ExportRequest, now: Date, step: StepReporter): Promise<SealedBackup> {
  await step('Lecture des fiches…');
  const readModule = async (table: string) => {
    const list = await readAll(request.store, table);
    // A value an earlier build stored nested is written as its text: the file restores anywhere.
    for (let i = 0; i < list.length; i++) list[i] = plainRecord(list[i] as StoredRecord);
    return list;
  };
  const plain = await backupContentBytes(request.structure, readModule, now, yieldToPage);
  await step('Chiffrement AES-256-GCM…');
  return encryptBackupBytes(plain, request.passphrase);
}

/** The file as base64; the file's bytes are no longer held once this returns. */
async function encodedFile(sealed: SealedBackup): Promise<string> {
  return base64Of(await backupFileBytes(sealed, yieldToPage));
}

/** Writes the file piece by piece as it is made, telling the share written every tenth. */
async function savePieces(
  request: ExportRequest,
  open: OpenPieceWriter,
  sealed: SealedBackup,
  name: string,
  step: StepReporter,
): Promise<SaveOutcome> {
  // About 8.5 bytes of file per byte of ciphertext; the share shown never passes 99 %.
  const expected = sealed.donnees.length * 8.5 + 1;
  let written = 0;
  let told = 0;
  return saveInPieces(open, name, 'application/json', (write) =>
    writeBackupFile(sealed, request.pieceBytes ?? pieceBytes(), async (piece) => {
      await write(piece);
      written += piece.length;
      const share = Math.min(99, Math.floor((written / expected) * 10) * 10);
      if (share > told) {
        told = share;
        await step(`Écriture du fichier… ${share} %`);
      }
    }),
  );
}

/**
 * Reads every module store, encrypts, and saves the file. A failed save is an outcome (its
 * message); a failure before the save throws with the sentence to show. In the application window
 * the file goes to the host in pieces as it is made, so its whole text never exists at once.
 */
export async function exportBackup(request: ExportRequest): Promise<ExportOutcome> {
  const step = request.step ?? silent;
  const now = (request.now ?? (() => new Date()))();
  const sealed = await sealRegister(request, now, step);
  await step('Écriture du fichier…');
  const pieces =
    request.pieces === undefined ? (hostBridgePresent() ? openHostPieceWriter : null) : request.pieces;
  const name = backupFileName(now);
  const outcome = pieces
    ? await savePieces(request, pieces, sealed, name, step)
    : await request.save(name, 'application/json', await encodedFile(sealed));
  return outcome.ok
    ? { saved: true, message: `Sauvegarde chiffrée AES-256-GCM créée. ${outcome.message}` }
    : { saved: false, message: outcome.message };
}

export interface RestoreRequest {
  store: LocalStore;
  /** The chosen file, read slice by slice; or its text, read whole beforehand. */
  file?: Blob;
  fileText?: string;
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
 * A sentence as a clause inside another: no final stop, and a lower-case start unless its first
 * word holds other capitals (an acronym, an error's name).
 */
function asClause(sentence: string): string {
  const text = sentence.trim().replace(/[.\s]+$/, '');
  const first = /^[^\s'’]*/.exec(text)?.[0] ?? '';
  return first.slice(1) === first.slice(1).toLowerCase()
    ? text.charAt(0).toLowerCase() + text.slice(1)
    : text;
}

/** Why a backup that the passphrase opened was not restored: its content was refused. */
export function refusedContentText(reason: string): string {
  return `La sauvegarde a bien été déchiffrée, mais son contenu est refusé : ${asClause(reason)}. Rien n'a été restauré.`;
}

/** Why a backup that the passphrase opened was not restored: the store could not write it. */
export function failedRestoreText(reason: string | undefined): string {
  const why = reason ? ` : ${asClause(reason)}` : '';
  return `La sauvegarde a bien été déchiffrée, mais l'enregistrement a échoué${why}. Rien n'a été restauré.`;
}

/** The sentence the dialog shows for a failed restore. */
export function restoreFailureText(failure: unknown): string {
  return failure instanceof BackupError ? failure.message : RESTORE_FAILED;
}

/** Reads the file and decrypts it; the passphrase sentence for anything before the content opens. */
async function openBackup(request: RestoreRequest, step: StepReporter): Promise<Record<string, unknown>> {
  try {
    await step('Lecture du fichier…');
    const sealed = request.file
      ? await parseBackupBlob(request.file, yieldToPage)
      : await parseBackupText(request.fileText ?? '', yieldToPage);
    await step('Déchiffrement…');
    return await decryptBackup(sealed, request.passphrase);
  } catch (error) {
    // The tag matched but the plaintext is not a content: the passphrase was right.
    if (error instanceof BackupError && error.code === 'contenu') {
      throw new BackupError('contenu', refusedContentText(error.message), { cause: error });
    }
    throw new BackupError('fichier_invalide', RESTORE_FAILED, { cause: error });
  }
}

/**
 * Parses, decrypts and restores; nothing is written unless all succeeds. An unreadable file, a
 * wrong passphrase and altered bytes give the one passphrase sentence, so that they are not told
 * apart; once the content is decrypted, a refused content or a store failure says so, so that a
 * right passphrase is not blamed.
 */
export async function restoreBackup(request: RestoreRequest): Promise<RestoreOutcome> {
  const step = request.step ?? silent;
  const content = await openBackup(request, step);
  let rows = 0;
  for (const m of CATALOGUE) {
    const list = content[m.table];
    if (Array.isArray(list)) rows += list.length;
  }
  let done: BackupImport;
  try {
    await step(`Restauration de ${rows} fiche(s)…`);
    done = await importBackup(request.store, content, request.user);
  } catch (error) {
    if (error instanceof StoreError && error.code === 'sauvegarde_invalide') {
      throw new BackupError('contenu', refusedContentText(error.message), { cause: error });
    }
    throw new BackupError('enregistrement', failedRestoreText(failureText(error)), { cause: error });
  }
  return {
    message: `Sauvegarde restaurée : ${done.tablesRestaurees} module(s), ${done.lignesRestaurees} fiche(s).`,
    ...(done.structure ? { structure: readStructure(done.structure) } : {}),
  };
}
