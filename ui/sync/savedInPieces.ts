/**
 * Saving a large file through the host in pieces: no bridge message holds the whole file, and the
 * host puts the file in place of the target only once every piece has arrived. The outcome and
 * its messages are those of the one-message save (`saveFile`).
 */
import { HostCommandError, invoke } from '../core/bridge';
import { APPLICATION } from '../core/catalogue/application';
import { readKey, type KeyValueStorage } from '../core/storage';
import { appFolderName, bytesToBase64, type SaveOutcome } from '../documents/saveFile';

/** A file being saved: pieces in order, then finished, or abandoned with nothing in place. */
export interface PieceWriter {
  write(piece: Uint8Array): Promise<void>;
  finish(): Promise<SaveOutcome>;
  abandon(): Promise<void>;
}

export type OpenPieceWriter = (nomFichier: string, typeMime: string) => Promise<PieceWriter>;

/** Bytes of file in one piece: 8 MiB of base64, well under the host's 15 MiB a piece. */
export const PIECE_BYTES = 6 * 1024 * 1024;
/** The most a piece may hold: its base64 stays under the host's limit. */
export const MAX_PIECE_BYTES = 11 * 1024 * 1024;
/** A smaller piece size for this device (tests write files of many pieces without writing many megabytes). */
export const PIECE_SIZE_KEY = 'talvek-sauvegarde-morceau-v1';

function localStore(): KeyValueStorage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** The size of a piece: the device's setting when it is a whole number of bytes in range, else the default. */
export function pieceBytes(storage: KeyValueStorage | undefined = localStore()): number {
  const value = Number(readKey(storage, PIECE_SIZE_KEY) ?? NaN);
  return Number.isInteger(value) && value >= 16 && value <= MAX_PIECE_BYTES ? value : PIECE_BYTES;
}

function base64Piece(piece: Uint8Array): string {
  // The platform's encoder, where there is one, is several times faster and makes one copy.
  const native = (piece as Uint8Array & { toBase64?: () => string }).toBase64;
  return typeof native === 'function' ? native.call(piece) : bytesToBase64(piece);
}

/**
 * The host's writer. One piece travels while the next is being made; a failed piece fails the
 * next write or the finish, and the host has then already dropped the file.
 */
export async function openHostPieceWriter(nomFichier: string): Promise<PieceWriter> {
  const id = String(
    await invoke<string>('commencer_fichier_local', {
      dossierApp: appFolderName(APPLICATION.nom),
      nomFichier,
    }),
  );
  let travelling: Promise<unknown> = Promise.resolve();
  return {
    async write(piece) {
      const contenuBase64 = base64Piece(piece);
      await travelling;
      travelling = invoke('ajouter_morceau_fichier_local', { id, contenuBase64 });
      // Awaited by the next write or the finish; until then a failure must not count as unhandled.
      travelling.catch(() => undefined);
    },
    async finish() {
      await travelling;
      const chemin = String(await invoke<string>('terminer_fichier_local', { id, ouvrirApres: false }));
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    },
    async abandon() {
      await travelling.catch(() => undefined);
      await invoke('abandonner_fichier_local', { id }).catch(() => undefined);
    },
  };
}

function failed(error: HostCommandError): SaveOutcome {
  return { ok: false, chemin: '', message: `Échec d'enregistrement Windows : ${error.message}` };
}

/**
 * Saves the file that `produce` hands out piece by piece. A host refusal is an outcome, as with
 * the one-message save; any other failure of `produce` is thrown. Either way, a file not finished
 * is abandoned and the earlier file of that name is left as it was.
 */
export async function saveInPieces(
  open: OpenPieceWriter,
  nomFichier: string,
  typeMime: string,
  produce: (write: (piece: Uint8Array) => Promise<void>) => Promise<void>,
): Promise<SaveOutcome> {
  let writer: PieceWriter;
  try {
    writer = await open(nomFichier, typeMime);
  } catch (error) {
    if (error instanceof HostCommandError) return failed(error);
    throw error;
  }
  try {
    await produce((piece) => writer.write(piece));
    return await writer.finish();
  } catch (error) {
    await writer.abandon();
    if (error instanceof HostCommandError) return failed(error);
    throw error;
  }
}
