import { describe, expect, it } from 'vitest';
import {
  collaboratorAccount,
  emptyForm,
  FORM_INCOMPLETE,
  formRefusal,
  identifierTaken,
  type TeamForm,
} from './teamForm';

const filled: TeamForm = {
  ...emptyForm('+242 '),
  nom: '  Awa Mboumba ',
  identifiant: ' Awa ',
  pin: '123456',
  motDePasse: 'sesame',
};

describe('formRefusal', () => {
  it.each([
    ['a complete form (password of exactly 6 characters)', {}, undefined],
    ['a password of 6 accented characters', { motDePasse: 'éééééé' }, undefined],
    ['a five-digit PIN', { pin: '12345' }, FORM_INCOMPLETE],
    ['a PIN with a letter', { pin: '12345a' }, FORM_INCOMPLETE],
    ['a five-character password', { motDePasse: 'sesam' }, FORM_INCOMPLETE],
    ['a blank full name', { nom: '   ' }, FORM_INCOMPLETE],
    ['a blank identifier', { identifiant: ' ' }, FORM_INCOMPLETE],
  ])('%s', (_, patch, refusal) => {
    expect(formRefusal({ ...filled, ...patch })).toBe(refusal);
  });
});

describe('identifierTaken', () => {
  it.each([
    ['Awa', [{ identifiant: 'awa' }], true],
    [' AWA ', [{ identifiant: 'awa' }], true],
    ['awa', [{ identifiant: 'Awa' }], true],
    ['awa2', [{ identifiant: 'awa' }], false],
  ])('%s against %j: %s', (identifiant, accounts, taken) => {
    expect(identifierTaken(accounts, identifiant)).toBe(taken);
  });
});

describe('collaborator account', () => {
  it('stores the identifier trimmed in lower case, the trimmed names, and a pending first access', () => {
    const secrets = {
      id: 'c2',
      sel_hex: 'ab'.repeat(16),
      pin_hash_hex: '1'.repeat(64),
      mot_de_passe_hash_hex: '2'.repeat(64),
      cree_le: '2026-11-20T09:30:00.000Z',
    };
    expect(collaboratorAccount({ ...filled, whatsapp: ' +242 06 11 ', role: 'lecteur' }, secrets)).toEqual({
      ...secrets,
      identifiant: 'awa',
      nom_affiche: 'awa',
      nom_complet: 'Awa Mboumba',
      role: 'lecteur',
      actif: true,
      premier_acces: true,
      telephone_whatsapp: '+242 06 11',
    });
  });
});
