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

const TEXT_FIELDS = [
  'nomOrganisme',
  'paysCode',
  'devise',
  'mentionsDroite',
  'villeSignature',
  'signataireTitre',
  'signataireNom',
  'signataireFonction',
] as const;
const FLAG_FIELDS = ['afficherLogo', 'apposerSignature', 'apposerCachet'] as const;
const IMAGE_FIELDS = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;

/**
 * The defaults overlaid with the fields of a stored structure (when it is an object). The stored
 * value may come from a backup or another device: a field of the wrong type keeps its default, so
 * that screens and documents can rely on the declared types. Fields this version does not know
 * are kept as they are, for the next backup.
 */
export function readStructure(stored: unknown): Structure {
  const base = defaultStructure();
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return base;
  const given = stored as Record<string, unknown>;
  const read: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(given)) {
    if (value !== undefined && !(key in base) && !(IMAGE_FIELDS as readonly string[]).includes(key)) {
      read[key] = value;
    }
  }
  for (const key of TEXT_FIELDS) if (typeof given[key] === 'string') read[key] = given[key];
  for (const key of FLAG_FIELDS) if (typeof given[key] === 'boolean') read[key] = given[key];
  for (const key of IMAGE_FIELDS) if (typeof given[key] === 'string') read[key] = given[key];
  if (Array.isArray(given.niveaux)) {
    read.niveaux = given.niveaux.filter((line): line is string => typeof line === 'string');
  }
  return read as unknown as Structure;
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

/** The dialling code of the identity's country followed by one blank. */
export function phonePrefixOf(structure: Structure): string {
  return `${countryByCode(structure.paysCode).indicatif} `;
}
