/**
 * Team invitations: a six-digit code valid for 15 minutes, the join link that carries it, its
 * check and the message sent to the collaborator. Pure: the clock, the random source and the base
 * address are given by the caller (the team screen, the local network side).
 */

export type InvitationStatut = 'active' | 'reservee' | 'consommee' | 'expiree' | 'annulee';

/** One invitation of the list stored as the `meta` entry `invitations_equipe`. */
export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: InvitationStatut | string;
}

export const INVITATIONS_KEY = 'invitations_equipe';
export const INVITATION_LIFETIME_MS = 900_000;
export const MAX_INVITATIONS = 30;
export const JOIN_PATH = '/rejoindre-equipe?invite=';

/** What an invitation needs to know of the invited account. */
export interface InvitedAccount {
  id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp?: string;
}

export type InvitationCheck = { valide: true } | { valide: false; raison: string };

/** A 32-bit value from the platform's cryptographic random source. */
export function secureRandom32(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0] as number;
}

/** Six decimal digits from a 32-bit random value. */
export function invitationCode(random32: () => number = secureRandom32): string {
  return String(random32() % 1_000_000).padStart(6, '0');
}

/** The join link of a code on a base address (trailing "/" characters of the base dropped). */
export function joinLink(baseAddress: string, code: string): string {
  return `${baseAddress.replace(/\/+$/, '')}${JOIN_PATH}${code}`;
}

/** A new invitation for the account, active for 15 minutes from `now`. */
export function newInvitation(
  account: InvitedAccount,
  baseAddress: string,
  now: Date = new Date(),
  random32: () => number = secureRandom32,
): Invitation {
  const code = invitationCode(random32);
  const expires = now.getTime() + INVITATION_LIFETIME_MS;
  return {
    code,
    collaborateur_id: account.id,
    identifiant: account.identifiant,
    nom_complet: account.nom_complet,
    telephone_whatsapp: account.telephone_whatsapp ?? '',
    lien_local: joinLink(baseAddress, code),
    cree_le: now.toISOString(),
    expire_le: new Date(expires).toISOString(),
    expire_le_ms: expires,
    statut: 'active',
  };
}

/** Expiry instant in milliseconds; an unreadable expiry counts as already past. */
function expiryMs(invitation: Pick<Invitation, 'expire_le' | 'expire_le_ms'>): number {
  const parsed = Date.parse(String(invitation.expire_le));
  if (Number.isFinite(parsed)) return parsed;
  return typeof invitation.expire_le_ms === 'number' && Number.isFinite(invitation.expire_le_ms)
    ? invitation.expire_le_ms
    : Number.NEGATIVE_INFINITY;
}

/** Whether the typed code opens this invitation now; the first failing rule gives the reason. */
export function checkInvitation(
  invitation: Invitation,
  typedCode: string,
  now: Date | number,
): InvitationCheck {
  const at = typeof now === 'number' ? now : now.getTime();
  if (invitation.statut === 'annulee') return { valide: false, raison: 'Cette invitation a été annulée.' };
  if (invitation.statut === 'consommee')
    return { valide: false, raison: 'Cette invitation a déjà été utilisée.' };
  if (at > expiryMs(invitation))
    return {
      valide: false,
      raison: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    };
  if (String(invitation.code) !== typedCode.trim())
    return { valide: false, raison: "Code d'invitation incorrect." };
  return { valide: true };
}

function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

/** The text sent to the collaborator; asterisks are WhatsApp's bold markers. */
export function invitationMessage(
  applicationName: string,
  invitation: Invitation,
  wifiName: string,
  ownerName: string,
): string {
  const expiry = new Date(expiryMs(invitation));
  const time = Number.isFinite(expiry.getTime())
    ? `${twoDigits(expiry.getHours())}:${twoDigits(expiry.getMinutes())}`
    : '--:--';
  const network = wifiName.trim() || "le réseau Wi-Fi de l'équipe";
  return [
    "*TALVEK | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${applicationName}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${network}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${time}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${invitation.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${ownerName}.`,
  ].join('\n');
}

/** The stored list as an array of invitations (anything else reads as an empty list). */
export function invitationList(value: unknown): Invitation[] {
  return Array.isArray(value)
    ? value.filter((item): item is Invitation => typeof item === 'object' && item !== null)
    : [];
}

/** The list with `invitation` first, cut to the 30 newest. */
export function withInvitation(list: readonly Invitation[], invitation: Invitation): Invitation[] {
  return [invitation, ...list].slice(0, MAX_INVITATIONS);
}
