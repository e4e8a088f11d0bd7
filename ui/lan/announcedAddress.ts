/**
 * The address the host's local-network server announces to phones: the running server's, or the
 * one it would take if started now. Invitations made while sharing is off are built on it, since
 * the window's own origin means nothing to another device.
 */
import { hostBridgePresent, invoke } from '../core/bridge';

/** The `url_base` of the host's answer (a JSON text or an object) when it is an http address. */
export function readAnnouncedAddress(answer: unknown): string | undefined {
  let value = answer;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value) as unknown;
    } catch {
      return undefined;
    }
  }
  if (typeof value !== 'object' || value === null) return undefined;
  const base = (value as { url_base?: unknown }).url_base;
  if (typeof base !== 'string') return undefined;
  const trimmed = base.trim();
  try {
    const url = new URL(trimmed);
    if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.hostname === '') return undefined;
  } catch {
    return undefined;
  }
  return trimmed;
}

/** Asks the host; undefined outside the host's window or when the host cannot tell. */
export async function announcedAddress(): Promise<string | undefined> {
  if (!hostBridgePresent()) return undefined;
  try {
    return readAnnouncedAddress(await invoke('adresse_serveur_wifi'));
  } catch {
    return undefined;
  }
}
