/**
 * Start-up reads and the owner's creation: the store's accounts, identity, invitations and counts
 * become the shell's first state; the session marker of the window tells whether an account is
 * still signed in.
 */
import { hostBridgePresent } from '../core/bridge';
import { bridgeHostLan } from '../lan/hostLan';
import type { LocalStore } from '../core/store/database';
import { getEntry } from '../core/store/entries';
import { initialiseMainDevice } from '../core/store/initialisation';
import { countModuleRecords } from '../core/store/counts';
import { readAll } from '../core/store/records';
import { hashSecret, randomHex } from '../core/secrets';
import { phonePrefixOf, readStructure, STRUCTURE_KEY, type Structure } from '../core/structure';
import type { Compte } from '../core/accounts';
import { readKey, removeKey, writeKey, type KeyValueStorage } from '../core/storage';

export const SESSION_KEY = 'talvek-session-uid';
export const INVITATIONS_KEY = 'invitations_equipe';

export const LOCK_REASONS = {
  demarrage: 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.',
  manuel: 'Session verrouillée manuellement.',
  inactivite: "Verrouillage automatique après 15 minutes d'inactivité.",
  arriere_plan: 'Verrouillage automatique après 15 minutes en arrière-plan.',
  aucune: 'Session verrouillée — Déverrouillage local par PIN',
} as const;

/** State of the host's local network server, as its state query answers it. */
export interface LanServerState {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: unknown[];
  revision: number;
}

export function defaultLanState(): LanServerState {
  return { actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0 };
}

export type RecordCounts = Record<string, number>;

export interface StartState {
  accounts: Compte[];
  current?: Compte;
  locked: boolean;
  lockReason: string;
  structure: Structure;
  /** Pre-filled value of WhatsApp number fields: the country's dialling code and a blank. */
  phonePrefix: string;
  invitations: unknown[];
  lan: LanServerState;
  counts: RecordCounts;
}

/** Per module, the number of its records that are not training records (no record is read). */
export function countRecords(store: LocalStore): Promise<RecordCounts> {
  return countModuleRecords(store);
}

/** Whether two countings agree for every register. */
export function sameCounts(a: RecordCounts | undefined, b: RecordCounts): boolean {
  if (!a) return false;
  const keys = Object.keys(b);
  return keys.length === Object.keys(a).length && keys.every((k) => a[k] === b[k]);
}

async function queryLan(): Promise<LanServerState> {
  // The server state only decorates the team screen; start-up goes on without it.
  return hostBridgePresent() ? bridgeHostLan.status() : defaultLanState();
}

/**
 * Reads everything the first face needs. Any store failure rejects: the caller shows that the
 * local data could not be opened, and nothing has been written.
 */
export async function startUp(
  store: LocalStore,
  session: KeyValueStorage | undefined,
  lanQuery: () => Promise<LanServerState> = queryLan,
): Promise<StartState> {
  const accounts = await readAll<Compte>(store, 'comptes');
  let current: Compte | undefined;
  let locked = false;
  let lockReason = '';
  if (accounts.length > 0) {
    const marked = readKey(session, SESSION_KEY);
    current = accounts.find((a) => a.id === marked && a.actif === true);
    if (!current) {
      current = accounts[0];
      locked = true;
      lockReason = LOCK_REASONS.demarrage;
    }
  }
  const stored = await getEntry(store, 'parametres', STRUCTURE_KEY);
  const structure = readStructure(stored?.valeur);
  const invitations = await getEntry(store, 'meta', INVITATIONS_KEY);
  const lan = await lanQuery();
  const counts = await countRecords(store);
  return {
    accounts,
    current,
    locked,
    lockReason,
    structure,
    phonePrefix: phonePrefixOf(structure),
    invitations: Array.isArray(invitations?.valeur) ? invitations.valeur : [],
    lan,
    counts,
  };
}

/**
 * Creates the owner account with its hashed PIN, stores the identity and journals the set-up,
 * then marks the window as signed in. The writes follow one another; the account goes first, so
 * a failure before it leaves the device fresh.
 */
export async function createOwner(
  store: LocalStore,
  identifiant: string,
  pin: string,
  structure: Structure,
  session: KeyValueStorage | undefined,
): Promise<Compte> {
  const sel = randomHex(16);
  const owner: Compte = {
    id: store.newId(),
    identifiant: identifiant.trim(),
    nom_affiche: identifiant.trim(),
    nom_complet: structure.signataireNom.trim() || identifiant.trim(),
    role: 'proprietaire',
    sel_hex: sel,
    pin_hash_hex: await hashSecret(pin, sel),
    actif: true,
    cree_le: store.now().toISOString(),
  };
  await initialiseMainDevice(store, {
    owner: { ...owner },
    structureKey: STRUCTURE_KEY,
    structure,
    cible: 'appareil_maitre',
    details: structure.nomOrganisme,
  });
  writeKey(session, SESSION_KEY, owner.id);
  return owner;
}

/** The accounts as stored now: every unlock and rights check reads them afresh. */
export function readAccounts(store: LocalStore): Promise<Compte[]> {
  return readAll<Compte>(store, 'comptes');
}

/** Marks the window as signed in by this account. */
export function markSession(session: KeyValueStorage | undefined, account: Compte): void {
  writeKey(session, SESSION_KEY, account.id);
}

/** Forgets the window's signed-in account. */
export function clearSession(session: KeyValueStorage | undefined): void {
  removeKey(session, SESSION_KEY);
}
