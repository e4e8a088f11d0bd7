/** The fixed country table: dialling code, ISO currency and the currency shown on documents. */

export interface Country {
  readonly nom: string;
  readonly code: string;
  readonly indicatif: string;
  readonly devise: string;
  readonly deviseAffichee: string;
}

export const COUNTRIES: readonly Country[] = [
  { nom: 'Cameroun', code: 'CM', indicatif: '+237', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République centrafricaine', code: 'CF', indicatif: '+236', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République du Congo', code: 'CG', indicatif: '+242', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Gabon', code: 'GA', indicatif: '+241', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Tchad', code: 'TD', indicatif: '+235', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Bénin', code: 'BJ', indicatif: '+229', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Burkina Faso', code: 'BF', indicatif: '+226', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: "Côte d'Ivoire", code: 'CI', indicatif: '+225', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Mali', code: 'ML', indicatif: '+223', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Niger', code: 'NE', indicatif: '+227', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Sénégal', code: 'SN', indicatif: '+221', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Togo', code: 'TG', indicatif: '+228', devise: 'XOF', deviseAffichee: 'FCFA' },
  {
    nom: 'République démocratique du Congo',
    code: 'CD',
    indicatif: '+243',
    devise: 'CDF',
    deviseAffichee: 'CDF',
  },
];

/** Code of the default country, also the fallback of every lookup. */
export const DEFAULT_COUNTRY_CODE = 'CG';

const FALLBACK = COUNTRIES.find((c) => c.code === DEFAULT_COUNTRY_CODE) as Country;

/** The country with this code; the Republic of the Congo for an unknown or empty code. */
export function countryByCode(code: string | undefined | null): Country {
  return COUNTRIES.find((c) => c.code === code) ?? FALLBACK;
}

/** Text of a country in a selection list: name, then dialling code and displayed currency. */
export function countryOptionLabel(country: Country): string {
  return `${country.nom} (${country.indicatif} — ${country.deviseAffichee})`;
}

/** The top-right document mentions for a country: its name, then its currency line. */
export function countryMentions(country: Country): string {
  return `${country.nom}\nDevise : ${country.deviseAffichee} (${country.devise})`;
}
