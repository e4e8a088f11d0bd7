/**
 * The collaborator form of the team screen: its fields, its one combined refusal and the account
 * record it produces once the secrets are hashed.
 */
import type { Compte } from '../core/accounts';

export type CollaboratorRole = 'gestionnaire' | 'operateur' | 'lecteur';

export interface TeamForm {
  nom: string;
  identifiant: string;
  pin: string;
  motDePasse: string;
  whatsapp: string;
  role: CollaboratorRole;
  wifi: string;
}

/** Roles a collaborator may be given; the owner's is never offered. */
export const ROLE_OPTIONS: readonly { value: CollaboratorRole; label: string }[] = [
  { value: 'gestionnaire', label: 'Gestionnaire (écriture + suppression + audit)' },
  { value: 'operateur', label: 'Opérateur (saisie, sans suppression)' },
  { value: 'lecteur', label: 'Lecteur (consultation seule)' },
];

export const DEFAULT_WIFI_NAME = 'Wi-Fi Équipe';

export const FORM_INCOMPLETE =
  "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.";

/** A fresh form: the WhatsApp number starts with the team's dialling code. */
export function emptyForm(phonePrefix: string): TeamForm {
  return {
    nom: '',
    identifiant: '',
    pin: '',
    motDePasse: '',
    whatsapp: phonePrefix,
    role: 'operateur',
    wifi: DEFAULT_WIFI_NAME,
  };
}

/** After a creation the person's own fields empty; number, role and network name stay. */
export function clearedForm(form: TeamForm): TeamForm {
  return { ...form, nom: '', identifiant: '', pin: '', motDePasse: '' };
}

/** The single refusal of an incomplete form, or undefined when it may be submitted. */
export function formRefusal(form: TeamForm): string | undefined {
  const complete =
    form.nom.trim() !== '' &&
    form.identifiant.trim() !== '' &&
    [...form.motDePasse].length >= 6 &&
    /^\d{6}$/.test(form.pin);
  return complete ? undefined : FORM_INCOMPLETE;
}

/** The identifier as stored for a collaborator: trimmed, lower case. */
export function normalIdentifier(identifiant: string): string {
  return identifiant.trim().toLowerCase();
}

/** True when an account (active or revoked) already holds the identifier, whatever its case. */
export function identifierTaken(
  accounts: readonly Pick<Compte, 'identifiant'>[],
  identifiant: string,
): boolean {
  const wanted = normalIdentifier(identifiant);
  return accounts.some((a) => String(a.identifiant).toLowerCase() === wanted);
}

/** The new collaborator's account, first access pending. */
export function collaboratorAccount(
  form: TeamForm,
  secrets: {
    id: string;
    sel_hex: string;
    pin_hash_hex: string;
    mot_de_passe_hash_hex: string;
    cree_le: string;
  },
): Compte {
  const identifiant = normalIdentifier(form.identifiant);
  return {
    id: secrets.id,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: form.nom.trim(),
    role: form.role,
    sel_hex: secrets.sel_hex,
    pin_hash_hex: secrets.pin_hash_hex,
    mot_de_passe_hash_hex: secrets.mot_de_passe_hash_hex,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: form.whatsapp.trim(),
    cree_le: secrets.cree_le,
  };
}
