/** The PIN lock screen's rules: which accounts it offers, its status line and the unlock checks. */
import { hashSecret, isPin } from '../core/secrets';
import type { Compte } from '../core/accounts';
import {
  currentFailures,
  NO_FAILURES,
  remainingWait,
  waitMessage,
  withWrongPin,
  type PinFailureMemory,
  type PinFailures,
} from './pinWait';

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

export const WRONG_PIN = 'Code PIN incorrect. Veuillez réessayer.';

function refuse(message: string, wrongPin = false): UnlockOutcome {
  return { ok: false, message, wrongPin };
}

/** Every check but the PIN's own: identifier without regard to case, six digits, account active. */
export function findUnlockAccount(
  accounts: readonly Compte[],
  identifier: string,
  pin: string,
): UnlockOutcome {
  const wanted = identifier.trim().toLowerCase();
  if (wanted === '') return refuse('Sélectionnez ou saisissez votre identifiant.');
  if (!isPin(pin)) return refuse('Saisissez votre code PIN personnel à 6 chiffres.');
  const account = accounts.find((a) => String(a.identifiant).toLowerCase() === wanted);
  if (!account) return refuse('Identifiant introuvable sur cet appareil.');
  if (account.actif !== true) return refuse('Ce compte a été révoqué par le Propriétaire.');
  return { ok: true, account };
}

/** Whether the PIN hashes to the account's; a damaged salt matches no PIN. */
export async function pinMatches(account: Compte, pin: string): Promise<boolean> {
  const hash = await hashSecret(pin, String(account.sel_hex)).catch(() => undefined);
  return hash !== undefined && hash === account.pin_hash_hex;
}

/** Checks an unlock, without counting wrong PINs. */
export async function checkUnlock(
  accounts: readonly Compte[],
  identifier: string,
  pin: string,
): Promise<UnlockOutcome> {
  const found = findUnlockAccount(accounts, identifier, pin);
  if (!found.ok) return found;
  return (await pinMatches(found.account, pin)) ? found : refuse(WRONG_PIN, true);
}

export type AttemptOutcome = UnlockOutcome & { failures: PinFailures };

/**
 * Checks an unlock on the lock screen, counting wrong PINs in `memory`: while a wait runs the PIN
 * is not even hashed, and a wrong PIN that starts or lengthens a wait says how long it is. The
 * attempt is counted before the hash and uncounted when it proves right, so closing or reloading
 * the window during the check cannot take a wrong PIN back. Throws when the count cannot be read.
 */
export async function attemptUnlock(
  accounts: readonly Compte[],
  identifier: string,
  pin: string,
  memory: PinFailureMemory,
  now: () => number,
): Promise<AttemptOutcome> {
  const stored = await currentFailures(memory, now());
  const waiting = remainingWait(stored, now());
  if (waiting > 0) return { ...refuse(waitMessage(waiting)), failures: stored };
  const found = findUnlockAccount(accounts, identifier, pin);
  if (!found.ok) return { ...found, failures: stored };
  // A count that cannot be written stays in the memory object; the unlock is not refused for it.
  const counted = withWrongPin(stored, now());
  await memory.write(counted).catch(() => undefined);
  if (await pinMatches(found.account, pin)) {
    await memory.write(NO_FAILURES).catch(() => undefined);
    return { ...found, failures: NO_FAILURES };
  }
  const wait = remainingWait(counted, now());
  return { ...refuse(wait > 0 ? waitMessage(wait) : WRONG_PIN, true), failures: counted };
}
