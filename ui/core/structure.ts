/**
 * The organisation identity that issues the documents, kept as the `parametres` entry
 * "structure". A stored value is always read over the defaults, field by field.
 */
import { countryByCode, countryMentions, DEFAULT_COUNTRY_CODE } from './countries';

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}

/** Key of the organisation identity entry in `parametres`. */
export const STRUCTURE_KEY = 'structure';

/** A fresh copy of the default organisation identity. */
export function defaultStructure(): Structure {
  return {
    nomOrganisme: 'Mon Entreprise',
    niveaux: [],
    paysCode: DEFAULT_COUNTRY_CODE,
    devise: 'FCFA',
    mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

/** The defaults overlaid with the fields of a stored structure (when it is an object). */
export function readStructure(stored: unknown): Structure {
  const base = defaultStructure();
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return base;
  const overlay: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(stored)) {
    if (value !== undefined) overlay[key] = value;
  }
  return { ...base, ...overlay } as Structure;
}

/** The structure with country, displayed currency and document mentions set from a country code. */
export function chooseCountry(structure: Structure, code: string): Structure {
  const country = countryByCode(code);
  return {
    ...structure,
    paysCode: country.code,
    devise: country.deviseAffichee,
    mentionsDroite: countryMentions(country),
  };
}
