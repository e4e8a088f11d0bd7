/**
 * Telling a collaborator's browser (a secondary device) from the main device's own window: the
 * page served by the main device's network server carries a marker, invitation links carry the
 * join path or an `invite` code, and the server's information route confirms it.
 */

import { hostBridgePresent } from '../core/bridge';

export const HOST_MARKER = 'talvek-wifi-host';
export const JOIN_PATH = '/rejoindre-equipe';

export interface Detection {
  estSecondaire: boolean;
  app_nom?: string;
  app_version?: string;
  structure_nom?: string;
  revision?: number;
  inviteParam?: string;
}

export interface DetectionInputs {
  /** The page address's path and query (`location.pathname`, `location.search`). */
  pathname: string;
  search: string;
  /** The page carries the meta element named `talvek-wifi-host`. */
  marked: boolean;
  /** The host's command bridge is present (the main device's window). */
  bridge: boolean;
  fetch: typeof fetch;
}

/** Reads the inputs from the current page. */
export function pageInputs(): DetectionInputs {
  return {
    pathname: location.pathname,
    search: location.search,
    marked: document.querySelector(`meta[name="${HOST_MARKER}"]`) !== null,
    bridge: hostBridgePresent(),
    fetch: (...args) => fetch(...args),
  };
}

export async function detectSecondary(i: DetectionInputs): Promise<Detection> {
  const invite = (new URLSearchParams(i.search).get('invite') ?? '').trim();
  const joining = i.pathname.includes(JOIN_PATH);
  const byAddress = joining || invite !== '';
  const fallback: Detection = byAddress
    ? { estSecondaire: true, inviteParam: invite }
    : { estSecondaire: false };
  if (i.bridge && !byAddress) return { estSecondaire: false };
  if (!i.marked && !byAddress) return { estSecondaire: false };
  try {
    const answer = await i.fetch('/api/wifi/info', {
      headers: { Accept: 'application/json' },
      cache: 'no-store',
    });
    if (!answer.ok) return fallback;
    if (!(answer.headers.get('content-type') ?? '').includes('application/json')) {
      return { estSecondaire: false };
    }
    const info = (await answer.json()) as Record<string, unknown>;
    if (info?.mode_principal !== true) return fallback;
    const found: Detection = { estSecondaire: true, inviteParam: invite };
    if (typeof info.app_nom === 'string') found.app_nom = info.app_nom;
    if (typeof info.app_version === 'string') found.app_version = info.app_version;
    if (typeof info.structure_nom === 'string') found.structure_nom = info.structure_nom;
    if (typeof info.revision === 'number') found.revision = info.revision;
    return found;
  } catch {
    return fallback;
  }
}
