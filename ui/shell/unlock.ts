/** The PIN lock screen's rules: which accounts it offers, its status line and the unlock checks. */
import { hashSecret, isPin } from '../core/secrets';
import type { Compte } from './accounts';

/** Active accounts, the owner first, the others by identifier; and the identifier to preselect. */
export function lockChoices(accounts: readonly Compte[]): { choices: Compte[]; preselected: string } {
  const active = accounts.filter((a) => a.actif === true);
  const owners = active.filter((a) => a.role === 'proprietaire');
  const others = active
    .filter((a) => a.role !== 'proprietaire')
    .sort((a, b) => String(a.identifiant).localeCompare(String(b.identifiant), 'fr'));
  const choices = [...owners, ...others];
  return { choices, preselected: choices[0]?.identifiant ?? accounts[0]?.identifiant ?? '' };
}

/** The line under the dots. */
export function pinStatus(verifying: boolean, wrong: boolean, digits: number): string {
  if (verifying) return 'Vérification sécurisée…';
  if (wrong) return 'Code PIN erroné — saisissez vos 6 chiffres';
  if (digits === 0) return 'Saisissez vos 6 chiffres';
  if (digits < 6) return `Saisie en cours : ${digits} / 6 chiffres`;
  return '6 / 6 chiffres saisis — prêt à déverrouiller';
}

export type UnlockOutcome = { ok: true; account: Compte } | { ok: false; message: string; wrongPin: boolean };

function refuse(message: string, wrongPin = false): UnlockOutcome {
  return { ok: false, message, wrongPin };
}

/**
 * Checks an unlock: identifier compared without regard to case, PIN of six digits, account
 * active, PIN hash equal. No limit on attempts.
 */
export async function checkUnlock(
  accounts: readonly Compte[],
  identifier: string,
  pin: string,
): Promise<UnlockOutcome> {
  const wanted = identifier.trim().toLowerCase();
  if (wanted === '') return refuse('Sélectionnez ou saisissez votre identifiant.');
  if (!isPin(pin)) return refuse('Saisissez votre code PIN personnel à 6 chiffres.');
  const account = accounts.find((a) => String(a.identifiant).toLowerCase() === wanted);
  if (!account) return refuse('Identifiant introuvable sur cet appareil.');
  if (account.actif !== true) return refuse('Ce compte a été révoqué par le Propriétaire.');
  // A damaged salt cannot match any PIN.
  const hash = await hashSecret(pin, String(account.sel_hex)).catch(() => undefined);
  if (hash === undefined || hash !== account.pin_hash_hex)
    return refuse('Code PIN incorrect. Veuillez réessayer.', true);
  return { ok: true, account };
}
