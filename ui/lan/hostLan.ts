/** The main device's calls to the host's local-network server commands. */
import { invoke } from '../core/bridge';
import type { RecordValues } from '../core/catalogue/types';
import type { PulledChange } from '../core/store/pulledBatch';

/** A collaborator's device signed in through the network, as the host reports it. */
export interface LanSession {
  token: string;
  compte_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  cree_le_ms: number;
  derniere_activite_ms: number;
  expire_le_ms: number;
  revoquee: boolean;
}

export interface LanStatus {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: LanSession[];
  revision: number;
  /** Failed network sign-ins per identifier seen by the last pulls, most recent burst kept. */
  echecs?: Record<string, number>;
}

/** One change as the server queued it. */
export type PulledMutation = PulledChange;

export interface PullResult {
  mutations?: PulledMutation[];
  comptes_maj?: RecordValues[] | null;
  invitations_maj?: unknown[] | null;
  sessions?: LanSession[];
  revision?: number;
  /** Wrong credentials per identifier since the previous pull. */
  echecs_connexion?: Record<string, unknown>;
}

export const DEFAULT_PORT = 47820;

export function defaultStatus(): LanStatus {
  return { actif: false, ip: '127.0.0.1', port: DEFAULT_PORT, url_base: '', sessions: [], revision: 0 };
}

/** Commands that answer "JSON text" come back as a string holding it. */
function parsed(answer: unknown): unknown {
  if (typeof answer !== 'string') return answer;
  try {
    return JSON.parse(answer) as unknown;
  } catch {
    return undefined;
  }
}

/** A status answer laid over the defaults, field by field where the type is right. */
export function readStatus(raw: unknown): LanStatus {
  const answer = parsed(raw);
  const s = defaultStatus();
  if (typeof answer !== 'object' || answer === null) return s;
  const a = answer as Record<string, unknown>;
  return {
    actif: a.actif === true,
    ip: typeof a.ip === 'string' ? a.ip : s.ip,
    port: typeof a.port === 'number' ? a.port : s.port,
    url_base: typeof a.url_base === 'string' ? a.url_base : s.url_base,
    sessions: Array.isArray(a.sessions) ? (a.sessions as LanSession[]) : s.sessions,
    revision: typeof a.revision === 'number' ? a.revision : s.revision,
  };
}

/** The server's answer to a publication. */
export interface PublishAnswer {
  ok: boolean;
  revision?: number;
}

export interface HostLan {
  start(snapshotJson: string, port: number): Promise<LanStatus>;
  stop(): Promise<void>;
  status(): Promise<LanStatus>;
  publish(snapshotJson: string): Promise<PublishAnswer>;
  /** Records and head parts changed since the last publication the server took. */
  publishChanges(changesJson: string): Promise<PublishAnswer>;
  pull(): Promise<PullResult>;
  revoke(token: string): Promise<void>;
}

/** Commands that answer nothing: whatever text comes back is not an error. */
async function run(command: string, args: Record<string, string> = {}): Promise<void> {
  try {
    await invoke(command, args);
  } catch (error) {
    if (error instanceof SyntaxError) return;
    throw error;
  }
}

/** The host's commands through the window's bridge. */
export const bridgeHostLan: HostLan = {
  start: async (snapshotJson, port) =>
    readStatus(await invoke('demarrer_serveur_wifi', { port, snapshotJson })),
  stop: () => run('arreter_serveur_wifi'),
  status: async () => {
    try {
      return readStatus(await invoke('etat_serveur_wifi'));
    } catch {
      return defaultStatus();
    }
  },
  publish: async (snapshotJson) =>
    (parsed(await invoke('maj_snapshot_wifi', { snapshotJson })) ?? {}) as PublishAnswer,
  publishChanges: async (changesJson) =>
    (parsed(await invoke('maj_changements_wifi', { changesJson })) ?? {}) as PublishAnswer,
  pull: async () => (parsed(await invoke('tirer_mutations_wifi')) ?? {}) as PullResult,
  revoke: (token) => run('revoquer_session_wifi', { token }),
};
