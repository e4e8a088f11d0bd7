import { beforeAll, describe, expect, it } from 'vitest';
import { hashSecret } from '../core/secrets';
import type { Compte } from '../core/accounts';
import { pinFailuresInMemory, type PinFailureMemory } from './pinWait';
import { attemptUnlock, checkUnlock, lockChoices, pinStatus, WRONG_PIN } from './unlock';

const SALT = '0123456789abcdef0123456789abcdef';

function account(identifiant: string, overrides: Partial<Compte> = {}): Compte {
  return {
    id: `id-${identifiant}`,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: identifiant.toUpperCase(),
    role: 'operateur',
    sel_hex: SALT,
    pin_hash_hex: '',
    actif: true,
    cree_le: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

let accounts: Compte[];

beforeAll(async () => {
  const hash = await hashSecret('246810', SALT);
  accounts = [
    account('Chef', { role: 'proprietaire', pin_hash_hex: hash }),
    account('binta', { actif: false, pin_hash_hex: hash }),
    account('damaged', { sel_hex: 'xyz', pin_hash_hex: hash }),
  ];
});

describe('account choice', () => {
  it('lists active accounts, the owner first, then by identifier', () => {
    const list = [
      account('zoe'),
      account('awa'),
      account('proprietaire', { role: 'proprietaire' }),
      account('bob', { actif: false }),
    ];
    const { choices, preselected } = lockChoices(list);
    expect(choices.map((a) => a.identifiant)).toEqual(['proprietaire', 'awa', 'zoe']);
    expect(preselected).toBe('proprietaire');
  });

  it('preselects the first account of the table when none is active', () => {
    expect(lockChoices([account('awa', { actif: false })]).preselected).toBe('awa');
  });
});

describe('status line', () => {
  it.each([
    [true, true, 6, 'Vérification sécurisée…'],
    [false, true, 0, 'Code PIN erroné — saisissez vos 6 chiffres'],
    [false, false, 0, 'Saisissez vos 6 chiffres'],
    [false, false, 3, 'Saisie en cours : 3 / 6 chiffres'],
    [false, false, 6, '6 / 6 chiffres saisis — prêt à déverrouiller'],
  ])('verifying %s, wrong %s, %i digits → %s', (verifying, wrong, digits, text) => {
    expect(pinStatus(verifying, wrong, digits)).toBe(text);
  });
});

describe('unlock', () => {
  it.each([
    ['  ', '246810', 'Sélectionnez ou saisissez votre identifiant.', false],
    ['Chef', '24681', 'Saisissez votre code PIN personnel à 6 chiffres.', false],
    ['inconnu', '246810', 'Identifiant introuvable sur cet appareil.', false],
    ['BINTA', '246810', 'Ce compte a été révoqué par le Propriétaire.', false],
    ['Chef', '000000', 'Code PIN incorrect. Veuillez réessayer.', true],
    ['damaged', '246810', 'Code PIN incorrect. Veuillez réessayer.', true],
  ])('%j with %s is refused: %s', async (id, pin, message, wrongPin) => {
    expect(await checkUnlock(accounts, id, pin)).toEqual({ ok: false, message, wrongPin });
  });

  it('accepts the right PIN with the identifier in another case', async () => {
    const outcome = await checkUnlock(accounts, ' chef ', '246810');
    expect(outcome).toMatchObject({ ok: true, account: { identifiant: 'Chef' } });
  });
});

describe('unlock with wrong PINs counted', () => {
  const WAIT_30 = 'Trop de codes PIN incorrects. Réessayez dans 30 s.';

  function attempts(memory: PinFailureMemory) {
    let clock = 1_000_000;
    return {
      advance: (ms: number) => void (clock += ms),
      try: (pin: string, id = 'Chef') => attemptUnlock(accounts, id, pin, memory, () => clock),
    };
  }

  it('waits 30 s after the fifth wrong PIN, refuses even the right one meanwhile, then doubles', async () => {
    const device = attempts(pinFailuresInMemory());
    for (let i = 0; i < 4; i++) expect(await device.try('000000')).toMatchObject({ message: WRONG_PIN });
    expect(await device.try('000000')).toMatchObject({ ok: false, message: WAIT_30, wrongPin: true });

    device.advance(29_500);
    expect(await device.try('246810')).toMatchObject({
      ok: false,
      message: 'Trop de codes PIN incorrects. Réessayez dans 1 s.',
      wrongPin: false,
    });

    device.advance(500);
    expect(await device.try('111111')).toMatchObject({
      message: 'Trop de codes PIN incorrects. Réessayez dans 1 min.',
      failures: { echecs: 6 },
    });
  });

  it('counts wrong PINs across accounts and not refusals that hash nothing', async () => {
    const device = attempts(pinFailuresInMemory());
    for (const id of ['Chef', 'damaged', 'Chef', 'damaged']) await device.try('000000', id);
    await device.try('246810', 'inconnu');
    await device.try('246810', 'binta');
    await device.try('2468', 'Chef');
    expect(await device.try('000000', 'damaged')).toMatchObject({ message: WAIT_30 });
  });

  it('clears the count at the right PIN', async () => {
    const memory = pinFailuresInMemory({ echecs: 5, dernier_echec: 0 });
    const device = attempts(memory);
    expect(await device.try('246810')).toMatchObject({ ok: true, failures: { echecs: 0 } });
    expect(await memory.read()).toEqual({ echecs: 0, dernier_echec: 0 });
  });

  it('has counted the attempt before the PIN is hashed', async () => {
    const written: number[] = [];
    const inner = pinFailuresInMemory({ echecs: 2, dernier_echec: 0 });
    const memory: PinFailureMemory = {
      read: () => inner.read(),
      write: async (f) => {
        written.push(f.echecs);
        await inner.write(f);
      },
    };
    await attempts(memory).try('246810');
    expect(written).toEqual([3, 0]);
  });
});
