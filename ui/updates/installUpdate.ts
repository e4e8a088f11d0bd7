/**
 * Installing an offered update: the manifest is verified again, the data are copied into `meta`,
 * then the host downloads, checks and opens the installer (or, in a plain browser, the page
 * downloads and checks it and saves it for the user to open). Nothing starts without the user's
 * click, and a file that fails a check is never kept.
 */
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex } from '@noble/hashes/utils.js';
import { appendJournal } from '../core/store/journal';
import { takePreventiveCopy } from '../core/store/preventiveCopy';
import type { LocalStore } from '../core/store/database';
import type { SaveOutcome } from '../documents/saveFile';
import { manifestDigest, verifyManifest, type Manifest } from './manifest';
import { slugOf } from './versions';
import { installerSuffix, platformLabel } from './platform';
import { megabytesText } from './format';

export interface Progress {
  pourcent: number;
  etape: string;
  recusOctets?: number;
  totalOctets?: number;
}

export interface InstallOutcome {
  ok: boolean;
  cheminLocal?: string;
  message: string;
}

/** What the host answers once the installer is verified and opened. */
export interface HostInstall {
  ok: boolean;
  path: string;
  sha256: string;
  message: string;
}

export interface InstallDeps {
  store: LocalStore;
  /** The signed-in account's `identifiant`. */
  utilisateur: string;
  identifiantPaquet: string;
  clesVerification: readonly string[];
  onProgress: (progress: Progress) => void;
  /**
   * Present in the application window: the host command that checks the manifest's signature
   * itself (`manifeste`, the manifest as JSON text), then downloads, checks and opens.
   */
  hostInstall?: (
    url: string,
    nomFichier: string,
    sha256Attendu: string,
    manifeste: string,
  ) => Promise<HostInstall>;
  fetch: typeof fetch;
  saveFile: (
    nomFichier: string,
    typeMime: string,
    contenuBase64: string,
    ouvrirApres: boolean,
  ) => Promise<SaveOutcome>;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The installer's file name: the manifest's, or one made of the slug, the version and the platform's suffix. */
export function installerFileName(manifest: Manifest, identifiantPaquet: string): string {
  const given = text(manifest.filename);
  if (given !== '') return given;
  return `TALVEK_${slugOf(identifiantPaquet)}_v${text(manifest.latest_version)}.${installerSuffix(text(manifest.platform))}`;
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += 32768) {
    binary += String.fromCharCode(...bytes.subarray(start, start + 32768));
  }
  return btoa(binary);
}

async function readBody(
  answer: Response,
  total: number | undefined,
  onProgress: (progress: Progress) => void,
): Promise<Uint8Array> {
  const reader = answer.body?.getReader();
  if (!reader) throw new Error('corps absent');
  const chunks: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.length;
    const pourcent = total ? Math.min(96, Math.round((received * 100) / total)) : 60;
    const etape = `Téléchargement : ${megabytesText(received, 2)} Mo${total ? ` / ${megabytesText(total, 2)} Mo` : ''}`;
    onProgress({ pourcent, etape, recusOctets: received, ...(total ? { totalOctets: total } : {}) });
  }
  const bytes = new Uint8Array(received);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

async function browserInstall(
  deps: InstallDeps,
  manifest: Manifest,
  digest: string,
  nomFichier: string,
): Promise<InstallOutcome> {
  const version = text(manifest.latest_version);
  let answer: Response;
  try {
    answer = await deps.fetch(text(manifest.download_url));
  } catch {
    return { ok: false, message: 'Le téléchargement a été interrompu (code 0). Appuyez sur Réessayer.' };
  }
  if (!answer.ok || !answer.body) {
    return {
      ok: false,
      message: `Le téléchargement a été interrompu (code ${answer.status}). Appuyez sur Réessayer.`,
    };
  }
  const length = Number(answer.headers.get('Content-Length'));
  const size = typeof manifest.size_bytes === 'number' ? manifest.size_bytes : 0;
  const total = length > 0 ? length : size > 0 ? size : undefined;
  let bytes: Uint8Array;
  try {
    bytes = await readBody(answer, total, deps.onProgress);
  } catch {
    return {
      ok: false,
      message:
        'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.',
    };
  }
  deps.onProgress({ pourcent: 98, etape: "Contrôle d'intégrité SHA-256 et signature…" });
  const computed = bytesToHex(sha256(bytes));
  if (computed !== digest) {
    return {
      ok: false,
      message:
        'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.',
    };
  }
  const apk = installerSuffix(text(manifest.platform)) === 'apk';
  const saved = await deps.saveFile(
    nomFichier,
    apk ? 'application/vnd.android.package-archive' : 'application/octet-stream',
    toBase64(bytes),
    true,
  );
  deps.onProgress({ pourcent: 100, etape: 'Mise à jour vérifiée prête.' });
  if (!saved.ok) return { ok: false, message: saved.message };
  await appendJournal(
    deps.store,
    deps.utilisateur,
    'TELECHARGEMENT_MAJ_VERIFIEE',
    version,
    computed.slice(0, 16),
  );
  return {
    ok: true,
    cheminLocal: saved.chemin,
    message: `Fichier de mise à jour v${version} vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.`,
  };
}

/** Runs the whole install; every failure is an outcome with its sentence, never an exception. */
export async function installUpdate(deps: InstallDeps, manifest: Manifest): Promise<InstallOutcome> {
  const verification = await verifyManifest(manifest, deps.clesVerification);
  if (!verification.valide) {
    return { ok: false, message: verification.raison || 'Signature du manifeste invalide.' };
  }
  deps.onProgress({
    pourcent: 2,
    etape: 'Sauvegarde locale préventive de vos données avant la mise à jour…',
  });
  try {
    await takePreventiveCopy(deps.store, deps.utilisateur);
  } catch {
    return {
      ok: false,
      message:
        "La copie préventive de vos données n'a pas pu être enregistrée : la mise à jour n'a pas été lancée.",
    };
  }
  const digest = manifestDigest(manifest);
  const nomFichier = installerFileName(manifest, deps.identifiantPaquet);
  const version = text(manifest.latest_version);

  if (!deps.hostInstall) return browserInstall(deps, manifest, digest, nomFichier);

  deps.onProgress({ pourcent: 5, etape: 'Téléchargement sécurisé de la mise à jour…' });
  deps.onProgress({ pourcent: 20, etape: 'Téléchargement en cours (20 %)…' });
  let result: HostInstall;
  try {
    result = await deps.hostInstall(
      text(manifest.download_url),
      nomFichier,
      digest,
      JSON.stringify(manifest),
    );
  } catch (error) {
    deps.onProgress({ pourcent: 100, etape: 'Téléchargement en cours (100 %)…' });
    const reason = error instanceof Error ? error.message : String(error);
    return { ok: false, message: `Échec de la mise à jour ${platformLabel()} : ${reason}` };
  }
  deps.onProgress({ pourcent: 100, etape: 'Téléchargement en cours (100 %)…' });
  await appendJournal(
    deps.store,
    deps.utilisateur,
    'INSTALLATION_MAJ_VERIFIEE',
    version,
    digest.slice(0, 16),
  );
  return { ok: true, cheminLocal: result.path, message: result.message };
}
