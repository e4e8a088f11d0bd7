/**
 * Asking the update server whether a newer certified version exists. Nothing here runs on its
 * own: the check starts only from the user's click. The host fetches the manifest when it is
 * there; the page's own request is the fallback (and the only way in a plain browser).
 */
import { compareVersions, slugOf } from './versions';
import { verifyManifest, type Manifest } from './manifest';
import type { UpdateSettings } from './updateSettings';
import { LAST_CHECK_KEY } from './reminder';
import { writeKey, type KeyValueStorage } from '../core/storage';

export const MANIFEST_PATHS = [
  '/wp-json/talvek/v2/update/manifest',
  '/index.php?rest_route=/talvek/v2/update/manifest',
] as const;

export const FETCH_TIMEOUT_MS = 12000;

export const OFFLINE_MESSAGE =
  'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.';

export interface CheckOutcome {
  ok: boolean;
  miseAJourDisponible: boolean;
  versionActuelle: string;
  derniereVersion?: string;
  manifeste?: Manifest;
  message: string;
}

/** What the host answers for a manifest fetch. */
export interface HostFetch {
  status: number;
  body: string;
  error: string;
}

export interface CheckDeps {
  settings: UpdateSettings;
  versionActuelle: string;
  identifiantPaquet: string;
  /** "windows", "linux" or "android": the query's platform. */
  platform: string;
  /** Present in the application window: asks the host to fetch an address. */
  hostFetch?: (url: string) => Promise<HostFetch>;
  fetch: typeof fetch;
  storage: KeyValueStorage | undefined;
  now: () => number;
}

/** The two manifest addresses, in the order they are tried. */
export function manifestAddresses(
  settings: UpdateSettings,
  identifiantPaquet: string,
  current: string,
  platform: string,
): string[] {
  const query =
    `app=${encodeURIComponent(slugOf(identifiantPaquet))}` +
    `&current=${encodeURIComponent(current)}` +
    `&platform=${encodeURIComponent(platform)}`;
  return MANIFEST_PATHS.map((path) => {
    const base = `https://www.${settings.hote}${path}`;
    return `${base}${base.includes('?') ? '&' : '?'}${query}`;
  });
}

async function pageFetch(fetcher: typeof fetch, url: string): Promise<HostFetch> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), FETCH_TIMEOUT_MS);
  try {
    const answer = await fetcher(url, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      signal: controller.signal,
    });
    return { status: answer.status, body: await answer.text(), error: '' };
  } catch (error) {
    return { status: 0, body: '', error: error instanceof Error ? error.message : String(error) };
  } finally {
    clearTimeout(timer);
  }
}

async function fetchManifest(deps: CheckDeps, url: string): Promise<HostFetch> {
  let answer: HostFetch = { status: 0, body: '', error: '' };
  if (deps.hostFetch) {
    try {
      answer = await deps.hostFetch(url);
    } catch {
      // A refused or failed host call counts as no answer: the page tries the address itself.
    }
  }
  if (answer.status === 0) answer = await pageFetch(deps.fetch, url);
  return answer;
}

function parse(body: string): Manifest | undefined {
  try {
    const value: unknown = JSON.parse(body);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Manifest)
      : undefined;
  } catch {
    return undefined;
  }
}

/** Tries each manifest address in turn and answers what the user should be told. */
export async function checkForUpdates(deps: CheckDeps): Promise<CheckOutcome> {
  const current = deps.versionActuelle;
  const addresses = manifestAddresses(deps.settings, deps.identifiantPaquet, current, deps.platform);
  for (const url of addresses) {
    const answer = await fetchManifest(deps, url);
    if (answer.status < 200 || answer.status > 299 || answer.body.trim() === '') continue;
    const manifest = parse(answer.body);
    if (!manifest) continue;
    writeKey(deps.storage, LAST_CHECK_KEY, String(deps.now()));

    const latest = typeof manifest.latest_version === 'string' ? manifest.latest_version : '';
    if (manifest.ok !== true || latest === '') {
      const message =
        typeof manifest.message === 'string' && manifest.message !== ''
          ? manifest.message
          : `Vous utilisez déjà la dernière version certifiée (${current}).`;
      return { ok: true, miseAJourDisponible: false, versionActuelle: current, message };
    }
    if (compareVersions(latest, current) <= 0) {
      return {
        ok: true,
        miseAJourDisponible: false,
        versionActuelle: current,
        derniereVersion: latest,
        message: `Votre application est à jour (version ${current}). Vos données restent 100 % hors ligne.`,
      };
    }
    const verification = await verifyManifest(manifest, deps.settings.clesVerification);
    if (!verification.valide) {
      return {
        ok: false,
        miseAJourDisponible: false,
        versionActuelle: current,
        derniereVersion: latest,
        message: verification.raison || 'Mise à jour refusée par le contrôle de sécurité.',
      };
    }
    return {
      ok: true,
      miseAJourDisponible: true,
      versionActuelle: current,
      derniereVersion: latest,
      manifeste: manifest,
      message: `Nouvelle version ${latest} disponible et vérifiée. Toutes vos fiches, vos comptes et vos réglages seront intégralement conservés.`,
    };
  }
  return { ok: false, miseAJourDisponible: false, versionActuelle: current, message: OFFLINE_MESSAGE };
}
