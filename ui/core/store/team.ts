/**
 * The team screen's writes. Each one touches the account, the invitation list and the journal
 * together in one transaction, so an interrupted action leaves either all of its traces or none:
 * never an account without its invitation, nor a revocation the journal does not show. The checks
 * that depend on stored state are made again inside the transaction, against what is stored now.
 */
import {
  checkInvitation,
  INVITATIONS_KEY,
  invitationList,
  withInvitation,
  type Invitation,
} from '../invitations';
import { inTransaction, result, type LocalStore } from './database';
import type { Entry } from './entries';
import { appendJournalIn } from './journal';

/** What this module reads of an account record; the rest is stored as given. */
export interface TeamAccountRecord {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  actif: boolean;
  [field: string]: unknown;
}

export type TeamOutcome<T> = ({ ok: true } & T) | { ok: false; message: string };

export const IDENTIFIER_TAKEN = 'Cet identifiant existe déjà sur cet appareil.';
export const OWNER_NOT_REVOCABLE = 'Le compte Propriétaire ne peut jamais être révoqué.';
export const ACCOUNT_NOT_FOUND = 'Ce compte est introuvable sur cet appareil.';
export const CODE_FORMAT = "Saisissez le code d'invitation à 6 chiffres.";
export const CODE_UNKNOWN = "Aucun code d'invitation correspondant trouvé sur cet appareil maître.";

async function storedInvitations(tx: IDBTransaction): Promise<Invitation[]> {
  const entry = (await result(tx.objectStore('meta').get(INVITATIONS_KEY))) as Entry | undefined;
  return invitationList(entry?.valeur);
}

async function storeInvitations(tx: IDBTransaction, list: Invitation[]): Promise<void> {
  await result(tx.objectStore('meta').put({ cle: INVITATIONS_KEY, valeur: list }));
}

/** Reads the invitation list as stored. */
export function readInvitations(store: LocalStore): Promise<Invitation[]> {
  return inTransaction(store, ['meta'], 'readonly', storedInvitations);
}

/**
 * Writes a new collaborator, puts its invitation first in the list (cut to 30) and journals
 * "AJOUT_COLLABORATEUR"; refuses an identifier already present, whatever its case.
 */
export function createCollaborator(
  store: LocalStore,
  account: TeamAccountRecord,
  invitation: Invitation,
  utilisateur: string,
): Promise<TeamOutcome<{ invitations: Invitation[] }>> {
  return inTransaction(store, ['comptes', 'meta', 'journal'], 'readwrite', async (tx) => {
    const accounts = (await result(tx.objectStore('comptes').getAll())) as TeamAccountRecord[];
    const wanted = account.identifiant.toLowerCase();
    if (accounts.some((a) => String(a.identifiant).toLowerCase() === wanted))
      return { ok: false as const, message: IDENTIFIER_TAKEN };
    await result(tx.objectStore('comptes').add(account));
    const invitations = withInvitation(await storedInvitations(tx), invitation);
    await storeInvitations(tx, invitations);
    await appendJournalIn(tx, store, {
      utilisateur,
      action: 'AJOUT_COLLABORATEUR',
      cible: account.identifiant,
      details: account.role,
    });
    return { ok: true as const, invitations };
  });
}

/** Puts a new invitation first in the stored list (cut to 30); earlier ones stay as they are. */
export function addInvitation(store: LocalStore, invitation: Invitation): Promise<Invitation[]> {
  return inTransaction(store, ['meta'], 'readwrite', async (tx) => {
    const invitations = withInvitation(await storedInvitations(tx), invitation);
    await storeInvitations(tx, invitations);
    return invitations;
  });
}

/**
 * Revokes (`actif` false) or reactivates a collaborator and journals it. The owner is refused
 * whatever the caller shows.
 */
export function setCollaboratorActive(
  store: LocalStore,
  accountId: string,
  actif: boolean,
  utilisateur: string,
): Promise<TeamOutcome<{ account: TeamAccountRecord }>> {
  return inTransaction(store, ['comptes', 'journal'], 'readwrite', async (tx) => {
    const stored = (await result(tx.objectStore('comptes').get(accountId))) as TeamAccountRecord | undefined;
    if (!stored) return { ok: false as const, message: ACCOUNT_NOT_FOUND };
    if (stored.role === 'proprietaire') return { ok: false as const, message: OWNER_NOT_REVOCABLE };
    const account = { ...stored, actif };
    await result(tx.objectStore('comptes').put(account));
    await appendJournalIn(tx, store, {
      utilisateur,
      action: actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
      cible: String(stored.identifiant),
      details: String(stored.role),
    });
    return { ok: true as const, account };
  });
}

/**
 * Verifies a code typed on the main device: the first invitation with that code must pass the
 * check; then every invitation with that code is marked used and "INVITATION_VALIDEE" journalled.
 */
export function validateInvitationCode(
  store: LocalStore,
  typedCode: string,
): Promise<TeamOutcome<{ invitation: Invitation; invitations: Invitation[] }>> {
  const code = typedCode.trim();
  if (!/^\d{6}$/.test(code)) return Promise.resolve({ ok: false, message: CODE_FORMAT });
  return inTransaction(store, ['meta', 'journal'], 'readwrite', async (tx) => {
    const list = await storedInvitations(tx);
    const first = list.find((i) => String(i.code) === code);
    if (!first) return { ok: false as const, message: CODE_UNKNOWN };
    const check = checkInvitation(first, code, store.now());
    if (!check.valide) return { ok: false as const, message: check.raison || 'Code refusé.' };
    const invitations = list.map((i) => (String(i.code) === code ? { ...i, statut: 'consommee' } : i));
    await storeInvitations(tx, invitations);
    await appendJournalIn(tx, store, {
      utilisateur: String(first.identifiant),
      action: 'INVITATION_VALIDEE',
      cible: code,
      details: '15min_ok',
    });
    return { ok: true as const, invitation: first, invitations };
  });
}
