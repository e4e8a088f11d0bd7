import { describe, expect, it } from 'vitest';
import { COUNTRIES, countryByCode, countryOptionLabel } from './countries';
import { chooseCountry, defaultStructure, readStructure } from './structure';

describe('country table', () => {
  it.each([
    ['SN', 'Sénégal'],
    ['CD', 'République démocratique du Congo'],
    ['CG', 'République du Congo'],
    ['FR', 'République du Congo'],
    ['', 'République du Congo'],
    [undefined, 'République du Congo'],
  ])('looks up %j as %s', (code, nom) => {
    expect(countryByCode(code).nom).toBe(nom);
  });

  it('lists thirteen countries with unique codes, Congo third', () => {
    expect(COUNTRIES).toHaveLength(13);
    expect(new Set(COUNTRIES.map((c) => c.code)).size).toBe(13);
    expect(COUNTRIES[2]?.code).toBe('CG');
  });

  it('labels a country with its dialling code and displayed currency', () => {
    expect(countryOptionLabel(countryByCode('CM'))).toBe('Cameroun (+237 — FCFA)');
  });
});

describe('chooseCountry', () => {
  it.each([
    ['SN', 'SN', 'FCFA', 'Sénégal\nDevise : FCFA (XOF)'],
    ['CD', 'CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
    ['GA', 'GA', 'FCFA', 'Gabon\nDevise : FCFA (XAF)'],
    ['XX', 'CG', 'FCFA', 'République du Congo\nDevise : FCFA (XAF)'],
  ])('choosing %s sets code %s, currency %s and the mentions', (code, paysCode, devise, mentionsDroite) => {
    const typed = {
      ...defaultStructure(),
      mentionsDroite: 'Mentions tapées à la main',
      nomOrganisme: 'ONG Espoir',
    };
    expect(chooseCountry(typed, code)).toEqual({ ...typed, paysCode, devise, mentionsDroite });
  });
});

describe('readStructure', () => {
  it('gives the defaults when nothing usable is stored', () => {
    for (const stored of [undefined, null, 'texte', [1, 2]]) {
      expect(readStructure(stored)).toEqual({
        nomOrganisme: 'Mon Entreprise',
        niveaux: [],
        paysCode: 'CG',
        devise: 'FCFA',
        mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
        villeSignature: 'Brazzaville',
        signataireTitre: '',
        signataireNom: '',
        signataireFonction: 'Le Responsable',
        afficherLogo: false,
        apposerSignature: false,
        apposerCachet: false,
      });
    }
  });

  it('lays a stored structure over the defaults field by field', () => {
    const read = readStructure({
      nomOrganisme: 'ONG Espoir',
      paysCode: 'TD',
      logoDataUrl: 'data:image/png;base64,AA',
    });
    expect(read).toMatchObject({
      nomOrganisme: 'ONG Espoir',
      paysCode: 'TD',
      villeSignature: 'Brazzaville',
      logoDataUrl: 'data:image/png;base64,AA',
    });
  });

  it('keeps the default of every field whose stored value has the wrong type', () => {
    const read = readStructure({
      nomOrganisme: 42,
      niveaux: 'Direction régionale',
      paysCode: null,
      mentionsDroite: { ligne: 1 },
      villeSignature: 'Dolisie',
      afficherLogo: 'oui',
      apposerCachet: true,
      logoDataUrl: 7,
      extension: { futur: true },
    });
    expect(read).toEqual({
      ...defaultStructure(),
      villeSignature: 'Dolisie',
      apposerCachet: true,
      extension: { futur: true },
    });
    expect(readStructure({ niveaux: ['Direction', 3, 'Antenne'] }).niveaux).toEqual(['Direction', 'Antenne']);
  });

  it('never shares the default header lines between readings', () => {
    readStructure(undefined).niveaux.push('Direction régionale');
    expect(readStructure(undefined).niveaux).toEqual([]);
  });
});
