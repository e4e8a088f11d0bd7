import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../core/storage';
import { DRAFT_KEY, readDraft, WIZARD_START, wizardRefusal, wizardStructure, writeDraft } from './wizard';

describe('set-up draft', () => {
  it.each([
    ['no draft', undefined, WIZARD_START],
    ['unreadable JSON', '{"etape":2', WIZARD_START],
    ['a list', '[1,2]', WIZARD_START],
    [
      'fields of the wrong type',
      '{"etape":"2","identifiant":7,"nomOrganisme":"ASD"}',
      { ...WIZARD_START, nomOrganisme: 'ASD' },
    ],
    [
      'step 2 with a name',
      '{"etape":2,"nomOrganisme":"Espoir Village"}',
      { ...WIZARD_START, etape: 2, nomOrganisme: 'Espoir Village' },
    ],
  ])('%s resumes as expected', (_label, text, expected) => {
    expect(readDraft(memoryStorage(text === undefined ? {} : { [DRAFT_KEY]: text }))).toEqual(expected);
  });

  it('never writes the PIN', () => {
    const storage = memoryStorage();
    writeDraft(storage, { ...WIZARD_START, pin: '123456' } as typeof WIZARD_START);
    expect(storage.dump()[DRAFT_KEY]).not.toContain('123456');
    expect(readDraft(storage)).toEqual(WIZARD_START);
  });
});

describe('set-up form', () => {
  it.each([
    ['   ', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['Chef', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['Chef', '12345a', 'Le code PIN doit comporter exactement 6 chiffres.'],
    [' Chef ', '123456', undefined],
  ])('identifier %j with PIN %j → %s', (id, pin, refusal) => {
    expect(wizardRefusal(id, pin)).toBe(refusal);
  });

  it('builds the identity with its fallbacks and the country’s currency and mentions', () => {
    expect(
      wizardStructure({
        ...WIZARD_START,
        paysCode: 'SN',
        villeSignature: ' ',
        signataireFonction: '',
        signataireNom: ' Awa Ndiaye ',
      }),
    ).toEqual({
      nomOrganisme: 'Mon Entreprise',
      niveaux: [],
      paysCode: 'SN',
      devise: 'FCFA',
      mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
      villeSignature: 'Brazzaville',
      signataireTitre: '',
      signataireNom: 'Awa Ndiaye',
      signataireFonction: 'Le Responsable',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
  });
});
