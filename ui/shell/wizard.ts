/**
 * The owner set-up: the draft that survives a closed window (never the PIN), the checks of the
 * form and the organisation identity it builds.
 */
import { countryByCode, countryMentions } from '../core/countries';
import { isPin } from '../core/secrets';
import type { Structure } from '../core/structure';
import { readKey, removeKey, writeKey, type KeyValueStorage } from '../core/storage';

export const DRAFT_KEY = 'talvek-assistant-draft-v1';

export interface WizardValues {
  etape: number;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const WIZARD_START: Readonly<WizardValues> = {
  etape: 1,
  identifiant: 'proprietaire',
  nomOrganisme: '',
  paysCode: 'CG',
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
};

/** The initial values overlaid with each draft field that has the expected type. */
export function readDraft(storage: KeyValueStorage | undefined): WizardValues {
  const values = { ...WIZARD_START };
  try {
    const parsed: unknown = JSON.parse(readKey(storage, DRAFT_KEY) ?? 'null');
    if (typeof parsed !== 'object' || parsed === null) return values;
    const draft = parsed as Record<string, unknown>;
    if (typeof draft.etape === 'number') values.etape = draft.etape === 2 ? 2 : 1;
    for (const key of [
      'identifiant',
      'nomOrganisme',
      'paysCode',
      'villeSignature',
      'signataireNom',
      'signataireFonction',
    ] as const) {
      const value = draft[key];
      if (typeof value === 'string') values[key] = value;
    }
  } catch {
    // An unreadable draft is as good as none.
  }
  return values;
}

/** Keeps the draft; the PIN is not part of it. */
export function writeDraft(storage: KeyValueStorage | undefined, values: WizardValues): void {
  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } =
    values;
  writeKey(
    storage,
    DRAFT_KEY,
    JSON.stringify({
      etape,
      identifiant,
      nomOrganisme,
      paysCode,
      villeSignature,
      signataireNom,
      signataireFonction,
    }),
  );
}

export function clearDraft(storage: KeyValueStorage | undefined): void {
  removeKey(storage, DRAFT_KEY);
}

/** The refusal of the set-up form, or undefined when it can be submitted. */
export function wizardRefusal(identifiant: string, pin: string): string | undefined {
  if (identifiant.trim() === '') return "L'identifiant Propriétaire est obligatoire.";
  if (!isPin(pin)) return 'Le code PIN doit comporter exactement 6 chiffres.';
  return undefined;
}

/** The organisation identity built from the set-up values. */
export function wizardStructure(values: WizardValues): Structure {
  const country = countryByCode(values.paysCode);
  return {
    nomOrganisme: values.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: country.code,
    devise: country.deviseAffichee,
    mentionsDroite: countryMentions(country),
    villeSignature: values.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: values.signataireNom.trim(),
    signataireFonction: values.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}
