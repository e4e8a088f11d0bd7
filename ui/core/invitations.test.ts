import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  checkInvitation,
  invitationCode,
  invitationMessage,
  joinLink,
  newInvitation,
  withInvitation,
  type Invitation,
} from './invitations';

const awa = {
  id: 'c2',
  identifiant: 'awa',
  nom_complet: 'Awa Mboumba',
  telephone_whatsapp: '+242 06 123 45 67',
};
const CREATED = new Date('2026-11-20T09:30:00.000Z');

function invitation(patch: Partial<Invitation> = {}): Invitation {
  return { ...newInvitation(awa, 'http://192.168.1.20:47820/', CREATED, () => 42), ...patch };
}

describe('invitation code and link', () => {
  it.each([
    [0, '000000'],
    [42, '000042'],
    [1_000_000, '000000'],
    [4_294_967_295, '967295'],
  ])('the 32-bit value %i gives the code %s', (value, code) => {
    expect(invitationCode(() => value)).toBe(code);
  });

  it.each([
    ['http://192.168.1.20:47820', 'http://192.168.1.20:47820/rejoindre-equipe?invite=004217'],
    ['http://192.168.1.20:47820///', 'http://192.168.1.20:47820/rejoindre-equipe?invite=004217'],
    ['http://127.0.0.1:5173/', 'http://127.0.0.1:5173/rejoindre-equipe?invite=004217'],
  ])('joins on %s', (base, link) => {
    expect(joinLink(base, '004217')).toBe(link);
  });

  it('lasts 15 minutes from its creation and starts active', () => {
    expect(invitation()).toEqual({
      code: '000042',
      collaborateur_id: 'c2',
      identifiant: 'awa',
      nom_complet: 'Awa Mboumba',
      telephone_whatsapp: '+242 06 123 45 67',
      lien_local: 'http://192.168.1.20:47820/rejoindre-equipe?invite=000042',
      cree_le: '2026-11-20T09:30:00.000Z',
      expire_le: '2026-11-20T09:45:00.000Z',
      expire_le_ms: Date.parse('2026-11-20T09:45:00.000Z'),
      statut: 'active',
    });
  });
});

describe('checkInvitation', () => {
  const expiry = Date.parse('2026-11-20T09:45:00.000Z');
  it.each([
    ['a fresh code', {}, ' 000042 ', expiry - 1, undefined],
    ['exactly 15 minutes after creation', {}, '000042', expiry, undefined],
    ['a reserved invitation before expiry', { statut: 'reservee' }, '000042', expiry, undefined],
    [
      '15 minutes and 1 ms after creation',
      {},
      '000042',
      expiry + 1,
      'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    ],
    ['another code', {}, '000043', expiry, "Code d'invitation incorrect."],
    // Status comes before expiry and code.
    [
      'a used invitation',
      { statut: 'consommee' },
      '999999',
      expiry + 1,
      'Cette invitation a déjà été utilisée.',
    ],
    [
      'a cancelled invitation',
      { statut: 'annulee' },
      '999999',
      expiry + 1,
      'Cette invitation a été annulée.',
    ],
    [
      'an invitation whose expiry cannot be read',
      { expire_le: 'bientôt', expire_le_ms: Number.NaN },
      '000042',
      CREATED.getTime(),
      'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    ],
  ])('%s', (_, patch, typed, now, reason) => {
    expect(checkInvitation(invitation(patch), typed, now)).toEqual(
      reason === undefined ? { valide: true } : { valide: false, raison: reason },
    );
  });
});

describe('invitationMessage', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    // Brazzaville is one hour ahead of UTC: the message gives the local time.
    process.env.TZ = 'Africa/Brazzaville';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it('reads line by line with the local expiry time', () => {
    expect(
      invitationMessage('TALVEK Ombrel Pro', invitation(), 'Wi-Fi Équipe', 'Chantal Ngoma').split('\n'),
    ).toEqual([
      "*TALVEK | Invitation à rejoindre l'équipe*",
      '',
      'Bonjour *Awa Mboumba*,',
      '',
      'Votre accès collaborateur à *TALVEK Ombrel Pro* est prêt.',
      '',
      "*1. Rejoignez le Wi-Fi de l'équipe*",
      "Connectez votre appareil à Wi-Fi Équipe. L'appareil maître doit être allumé et le partage local actif.",
      '',
      '*2. Ouvrez votre invitation*',
      'http://192.168.1.20:47820/rejoindre-equipe?invite=000042',
      "Code d'invitation : *000042*",
      "Valable jusqu'à *10:45*, soit 15 minutes après sa génération.",
      '',
      '*3. Connectez-vous à votre compte*',
      "Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *awa*, votre mot de passe et votre PIN personnel à six chiffres.",
      '',
      'Si votre invitation a expiré, demandez-en une nouvelle à Chantal Ngoma.',
    ]);
  });

  it('names the team network in general words when no Wi-Fi name is given', () => {
    expect(invitationMessage('App', invitation(), '  ', 'X').split('\n')[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
  });
});

describe('withInvitation', () => {
  it('keeps the 30 newest, newest first', () => {
    let list: Invitation[] = [];
    for (let n = 1; n <= 31; n++)
      list = withInvitation(list, invitation({ code: String(n).padStart(6, '0') }));
    expect(list).toHaveLength(30);
    expect(list[0]?.code).toBe('000031');
    expect(list[29]?.code).toBe('000002');
  });
});
