/**
 * The secondary device's calls to the main device's network server, all to the page's own
 * origin. Answers are read as the server gives them; network failures and session refusals
 * become outcomes the caller can tell apart without catching anything.
 */
import type { RecordValues } from '../core/catalogue/types';
import { hashSecret, randomHex, signInProof } from '../core/secrets';

export type Answer = Record<string, unknown> & { ok?: boolean; erreur?: string };

/** A change sent to the main device, as it is also kept in the offline queue. */
export interface MutationRequest {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: RecordValues;
  id?: string;
  base_version?: number;
  cree_le?: string;
}

export interface SnapshotOutcome {
  ok: boolean;
  revoque?: boolean;
  erreur?: string;
  revision?: number;
  /** The run of the main device's server that numbered `revision`. */
  serie?: string;
  structure?: Record<string, unknown>;
  compte?: Record<string, unknown>;
  tables?: Record<string, unknown>;
  tombstones?: unknown[];
  /** Asked with `depuis`: nothing moved since that revision. */
  inchange?: boolean;
  /** Asked with `depuis`: the revision the changes start from. */
  depuis?: number;
  /** Asked with `depuis`: per store, the records written since (whole). */
  changements?: Record<string, unknown>;
  /** Asked with `depuis`: per store, the identifiers of the records removed since. */
  suppressions?: Record<string, unknown>;
}

/** What the device already holds, so that the main device sends only what moved since. */
export interface HeldRevision {
  revision: number;
  serie?: string;
}

export interface SendOutcome {
  ok: boolean;
  revoque?: boolean;
  horsLigne?: boolean;
  /** The main device could not keep the change (its disk): keep it queued and send it again. */
  reessayer?: boolean;
  conflit?: boolean;
  idempotent?: boolean;
  current?: RecordValues;
  record?: RecordValues;
  revision?: number;
  erreur?: string;
}

export const NETWORK_DOWN = 'Réseau Wi-Fi temporairement inaccessible.';
export const OFFLINE_SEND = 'Hors ligne : opération mise en attente de synchronisation.';
export const NOT_KEPT =
  "L'appareil maître n'a pas pu enregistrer la modification : elle reste en attente sur cet appareil et sera renvoyée.";

type Fetch = typeof fetch;

async function readJson(answer: Response): Promise<Answer> {
  try {
    const value: unknown = await answer.json();
    return typeof value === 'object' && value !== null ? (value as Answer) : {};
  } catch {
    return {};
  }
}

const text = (value: unknown): string | undefined =>
  typeof value === 'string' && value !== '' ? value : undefined;

export interface LoginInput {
  identifiant: string;
  sel: string;
  pin: string;
  motDePasse: string;
  codeInvite: string;
  nouveauPin: string;
  nouveauMotDePasse: string;
  deviceLabel: string;
  /** Fraction of the hashing done, from 0 to 1 (hashing is slow on phones). */
  onProgress?: (fraction: number) => void;
}

export class SecondaryApi {
  constructor(private readonly fetcher: Fetch = (...args) => fetch(...args)) {}

  private post(path: string, body: unknown, token?: string): Promise<Response> {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token !== undefined) headers.Authorization = `Bearer ${token}`;
    return this.fetcher(path, { method: 'POST', headers, body: JSON.stringify(body) });
  }

  /** Joins with an invitation code. Rejects when the main device cannot be reached. */
  async join(code: string, label: string): Promise<Answer> {
    return readJson(await this.post('/api/wifi/rejoindre', { code: code.trim(), device_label: label }));
  }

  /** Asks for an account's salt. Rejects when the main device cannot be reached. */
  async salt(identifiant: string): Promise<Answer> {
    const id = encodeURIComponent(identifiant.trim().toLowerCase());
    return readJson(await this.fetcher(`/api/wifi/salt?identifiant=${id}`, { cache: 'no-store' }));
  }

  /**
   * Signs in. The PIN and password never leave the device, nor their hashes: once hashed, a
   * fresh challenge is asked for and only proofs of it are sent (see `signInProof`). On a first
   * access the new salt and the new hashes go with them. Answers the main device's refusal of
   * the challenge as it is; rejects when the main device cannot be reached.
   */
  async login(input: LoginInput): Promise<Answer> {
    const steps = [input.pin, input.motDePasse];
    const newPin = /^\d{6}$/.test(input.nouveauPin);
    const newPassword = newPin && input.nouveauMotDePasse.length >= 6;
    if (newPin) steps.push(input.nouveauPin);
    if (newPassword) steps.push(input.nouveauMotDePasse);
    const hashes = steps.filter((s) => s !== '').length;
    let done = 0;
    const hash = async (secret: string, salt: string): Promise<string> => {
      const value = await hashSecret(secret, salt, {
        onProgress: (f) => input.onProgress?.((done + f) / hashes),
      });
      done += 1;
      return value;
    };
    const pinHash = await hash(input.pin, input.sel);
    const passwordHash = input.motDePasse !== '' ? await hash(input.motDePasse, input.sel) : '';
    let newSalt = '';
    let newPinHash = '';
    let newPasswordHash = '';
    if (newPin) {
      newSalt = randomHex(16);
      newPinHash = await hash(input.nouveauPin, newSalt);
      if (newPassword) newPasswordHash = await hash(input.nouveauMotDePasse, newSalt);
    }
    // Asked for after the slow hashing, so that the two minutes it is good for are not spent on it.
    const fresh = await this.salt(input.identifiant);
    if (fresh.ok !== true || typeof fresh.challenge !== 'string') return fresh;
    const challenge = fresh.challenge;
    return readJson(
      await this.post('/api/wifi/login', {
        identifiant: input.identifiant.trim().toLowerCase(),
        challenge,
        preuve_pin: signInProof(pinHash, challenge),
        preuve_mdp: signInProof(passwordHash, challenge),
        code_invite: input.codeInvite,
        nouveau_sel_hex: newSalt,
        nouveau_pin_hash_hex: newPinHash,
        nouveau_mdp_hash_hex: newPasswordHash,
        device_label: input.deviceLabel,
      }),
    );
  }

  /** The snapshot, or only what moved since `held` when the main device can tell. */
  async snapshot(token: string, held?: HeldRevision): Promise<SnapshotOutcome> {
    let path = '/api/wifi/snapshot';
    if (held) {
      path += `?depuis=${held.revision}`;
      if (held.serie) path += `&serie=${encodeURIComponent(held.serie)}`;
    }
    let answer: Response;
    try {
      answer = await this.fetcher(path, {
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        cache: 'no-store',
      });
    } catch {
      return { ok: false, erreur: NETWORK_DOWN };
    }
    const body = await readJson(answer);
    if (answer.status === 401 || answer.status === 403) {
      return {
        ok: false,
        revoque: true,
        erreur: text(body.erreur) ?? 'Session expirée ou révoquée par le Propriétaire.',
      };
    }
    return { ...body, ok: body.ok === true } as SnapshotOutcome;
  }

  async send(token: string, mutation: MutationRequest, force: boolean): Promise<SendOutcome> {
    let answer: Response;
    try {
      answer = await this.post('/api/wifi/mutate', { ...mutation, force }, token);
    } catch {
      return { ok: false, horsLigne: true, erreur: OFFLINE_SEND };
    }
    const body = await readJson(answer);
    const erreur = text(body.erreur);
    if (answer.status === 401)
      return { ok: false, revoque: true, erreur: erreur ?? 'Session révoquée ou expirée.' };
    if (answer.status === 403) return { ok: false, erreur: erreur ?? 'Action refusée pour votre rôle.' };
    if (answer.status === 503 || body.reessayer === true) {
      return { ok: false, reessayer: true, erreur: erreur ?? NOT_KEPT };
    }
    if (answer.status === 409) {
      const outcome: SendOutcome = { ok: false, conflit: true, erreur: erreur ?? 'Conflit de version.' };
      if (typeof body.current === 'object' && body.current !== null)
        outcome.current = body.current as RecordValues;
      if (typeof body.revision === 'number') outcome.revision = body.revision;
      return outcome;
    }
    return { ...body, ok: body.ok === true } as SendOutcome;
  }

  /** Tells the main device the session ends; failures are ignored. */
  async logout(token: string): Promise<void> {
    try {
      await this.post('/api/wifi/logout', {}, token);
    } catch {
      // The session expires on its own after five minutes without requests.
    }
  }
}
