/** The checks of the team sign-in form that need no answer from the main device. */
import { isPin } from '../core/secrets';

export interface FirstAccessInput {
  pin: string;
  password: string;
  hasPassword: boolean;
  newPassword: string;
  newPasswordAgain: string;
  newPin: string;
  newPinAgain: string;
}

/** The first refusal of a first access's new password and PIN, in the order the form checks them. */
export function firstAccessRefusal(i: FirstAccessInput): string | undefined {
  if (i.newPassword.length < 6)
    return 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.';
  if (i.newPasswordAgain !== i.newPassword)
    return 'La confirmation du nouveau mot de passe ne correspond pas.';
  if (i.hasPassword && i.newPassword === i.password)
    return 'Choisissez un mot de passe différent du mot de passe initial.';
  if (!isPin(i.newPin)) return 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.';
  if (i.newPinAgain !== i.newPin) return 'La confirmation du nouveau PIN ne correspond pas.';
  if (i.newPin === i.pin) return 'Choisissez un PIN personnel différent du PIN initial.';
  return undefined;
}
