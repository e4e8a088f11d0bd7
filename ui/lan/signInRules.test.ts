import { describe, expect, it } from 'vitest';
import { firstAccessRefusal, type FirstAccessInput } from './signInRules';

const good: FirstAccessInput = {
  pin: '111111',
  password: 'initial1',
  hasPassword: true,
  newPassword: 'personnel1',
  newPasswordAgain: 'personnel1',
  newPin: '222222',
  newPinAgain: '222222',
};

describe('firstAccessRefusal', () => {
  it.each<[string, Partial<FirstAccessInput>, string | undefined]>([
    ['new values that differ from the initial ones', {}, undefined],
    [
      'a new password of five characters',
      { newPassword: 'abcde', newPasswordAgain: 'abcde' },
      'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
    ],
    [
      'a password confirmation that differs',
      { newPasswordAgain: 'personnel2' },
      'La confirmation du nouveau mot de passe ne correspond pas.',
    ],
    [
      'the initial password kept',
      { newPassword: 'initial1', newPasswordAgain: 'initial1' },
      'Choisissez un mot de passe différent du mot de passe initial.',
    ],
    [
      'the initial password kept by an account without one',
      { hasPassword: false, password: '', newPassword: 'initial1', newPasswordAgain: 'initial1' },
      undefined,
    ],
    [
      'a new PIN of five digits',
      { newPin: '22222', newPinAgain: '22222' },
      'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
    ],
    [
      'a PIN confirmation that differs',
      { newPinAgain: '222223' },
      'La confirmation du nouveau PIN ne correspond pas.',
    ],
    [
      'the initial PIN kept',
      { newPin: '111111', newPinAgain: '111111' },
      'Choisissez un PIN personnel différent du PIN initial.',
    ],
    [
      'several faults at once: the password comes first',
      { newPassword: 'a', newPin: '1' },
      'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
    ],
  ])('%s', (_label, change, expected) => {
    expect(firstAccessRefusal({ ...good, ...change })).toBe(expected);
  });
});
