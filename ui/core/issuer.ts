/**
 * The issuer of the training certificates and diplomas, who is also the publisher shown on the
 * help and About screens. Its name is fixed; the rest is a setting (the `parametres` entry
 * "emetteur_titres") read over built-in defaults field by field, so a partial or damaged entry
 * still prints a complete certificate.
 */
import cachetDefaut from './issuerImages/cachet.png?inline';
import logoDefaut from './issuerImages/logo.png?inline';
import signatureDefaut from './issuerImages/signature.png?inline';
import type { LocalStore } from './store/database';
import { getEntry } from './store/entries';
import { putSettingJournaled } from './store/settingEntry';

export const ISSUER_NAME = 'TALVEK';

/** Key of the issuer entry in `parametres`. */
export const ISSUER_KEY = 'emetteur_titres';

export interface Issuer {
  slogan: string;
  /** Contact line of the certificates and of the help and About screens. */
  contact: string;
  /** Portal line of the About screen. */
  portail: string;
  /** City where the certificates are issued. */
  ville: string;
  signataireTitre: string;
  signataireNom: string;
  logoDataUrl: string;
  signatureDataUrl: string;
  cachetDataUrl: string;
}

export const ISSUER_TEXT_FIELDS = [
  'slogan',
  'contact',
  'portail',
  'ville',
  'signataireTitre',
  'signataireNom',
] as const;

export const ISSUER_IMAGE_FIELDS = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;

/** A fresh copy of the built-in issuer. */
export function defaultIssuer(): Issuer {
  return {
    slogan: 'Logiciels de gestion hors ligne pour les organisations de terrain',
    contact: 'Assistance utilisateurs : support@talvek.app',
    portail: 'Portail éditeur : talvek.app',
    ville: 'Brazzaville',
    signataireTitre: 'Le Directeur de la formation',
    signataireNom: 'Service Formation & Support TALVEK',
    logoDataUrl: logoDefaut,
    signatureDataUrl: signatureDefaut,
    cachetDataUrl: cachetDefaut,
  };
}

/** The defaults overlaid with every stored field that is a non-empty text. */
export function readIssuer(stored: unknown): Issuer {
  const issuer = defaultIssuer();
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return issuer;
  const values = stored as Record<string, unknown>;
  for (const key of [...ISSUER_TEXT_FIELDS, ...ISSUER_IMAGE_FIELDS]) {
    const value = values[key];
    if (typeof value === 'string' && value.trim() !== '') issuer[key] = value;
  }
  return issuer;
}

/** The stored issuer over the defaults; the defaults when nothing is stored. */
export async function loadIssuer(store: LocalStore): Promise<Issuer> {
  return readIssuer((await getEntry(store, 'parametres', ISSUER_KEY))?.valeur);
}

/**
 * Stores the fields that differ from the defaults (a default image is not copied into the store)
 * and journals the change; the issuer then reads back as given.
 */
export async function saveIssuer(store: LocalStore, issuer: Issuer, utilisateur: string): Promise<void> {
  const defaults = defaultIssuer();
  const changed: Partial<Issuer> = {};
  for (const key of [...ISSUER_TEXT_FIELDS, ...ISSUER_IMAGE_FIELDS]) {
    const value = issuer[key].trim();
    if (value !== '' && value !== defaults[key]) changed[key] = value;
  }
  await putSettingJournaled(store, ISSUER_KEY, changed, utilisateur, ISSUER_NAME);
}
