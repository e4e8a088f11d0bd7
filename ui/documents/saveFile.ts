/**
 * The one way a generated file leaves the interface: written by the host into the user's
 * documents in the application window, downloaded by the browser on a device of the local
 * network. Never throws; every failure is an outcome with its French message.
 */
import { hostBridgePresent, invoke } from '../core/bridge';
import { APPLICATION } from '../core/catalogue/application';
import { foldAccents } from '../core/values';

export interface SaveOutcome {
  ok: boolean;
  /** Full path from the host, or the file name of a browser download. */
  chemin: string;
  message: string;
}

const SLICE = 32768;

/** The folder name the host writes into: the application name in plain letters, digits and separators. */
export function appFolderName(name: string): string {
  const cleaned = foldAccents(name)
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return cleaned === '' ? 'TALVEK' : cleaned;
}

/** Standard padded base64 of bytes, converted slice by slice so long files do not overflow the call stack. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + SLICE));
  }
  return btoa(binary);
}

/** The text in UTF-8, as standard padded base64. */
export function textToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

export function base64ToBytes(base64: string): Uint8Array {
  // The platform's decoder, where there is one, is many times faster on a file of hundreds of MB.
  const native = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;
  if (typeof native === 'function') return native(base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function download(nomFichier: string, typeMime: string, contenuBase64: string): void {
  const bytes = base64ToBytes(contenuBase64);
  const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: typeMime });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = nomFichier;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1500);
}

/** Saves a file given as base64; `ouvrirApres` asks the host to open it once written. */
export async function saveFile(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres = false,
): Promise<SaveOutcome> {
  if (hostBridgePresent()) {
    try {
      const chemin = await invoke<string>('enregistrer_fichier_local', {
        dossierApp: appFolderName(APPLICATION.nom),
        nomFichier,
        contenuBase64,
        ouvrirApres,
      });
      return { ok: true, chemin: String(chemin), message: `Fichier enregistré dans : ${chemin}` };
    } catch (error) {
      return { ok: false, chemin: '', message: `Échec d'enregistrement Windows : ${errorText(error)}` };
    }
  }
  try {
    download(nomFichier, typeMime, contenuBase64);
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (error) {
    return { ok: false, chemin: '', message: `Échec du téléchargement : ${errorText(error)}` };
  }
}

/** Saves a file to be handed on by the user; never opens it. */
export async function shareFile(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  _titre?: string,
): Promise<SaveOutcome> {
  const outcome = await saveFile(nomFichier, typeMime, contenuBase64, false);
  if (!outcome.ok) return outcome;
  return { ...outcome, message: `Fichier prêt à partager : ${outcome.chemin || nomFichier}` };
}
