import type React from 'react';
import { useState } from 'react';
import { COUNTRIES, countryByCode, countryOptionLabel } from '../../core/countries';
import { chooseCountry, type Structure } from '../../core/structure';
import { useShell } from '../shellContext';
import { SAVE_FAILED } from './saveFailure';

interface TextField {
  key: 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom';
  label: string;
  testId?: string;
}

const BEFORE_COUNTRY: readonly TextField[] = [
  { key: 'nomOrganisme', label: 'Entreprise *', testId: 'param-nom-org' },
];
const AFTER_COUNTRY: readonly TextField[] = [
  { key: 'villeSignature', label: 'Ville signature' },
  { key: 'signataireFonction', label: 'Fonction' },
  { key: 'signataireNom', label: 'Signataire' },
];

/** Identity of the organisation: edited live in the shell, stored by "Enregistrer l'identité". */
export function IdentitySection({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const { structure, setStructure, saveStructure } = useShell();
  const [saving, setSaving] = useState(false);
  const save = () => {
    setSaving(true);
    saveStructure(structure)
      .then(
        (message) => message !== undefined && onMessage(message),
        () => onMessage(SAVE_FAILED),
      )
      .finally(() => setSaving(false));
  };
  const edit = (patch: Partial<Structure>) => setStructure({ ...structure, ...patch });
  const field = (f: TextField) => (
    <label key={f.key} className="talvek-champ">
      <span>{f.label}</span>
      <input
        data-testid={f.testId ?? `param-${f.key}`}
        value={structure[f.key]}
        onChange={(e) => edit({ [f.key]: e.target.value })}
      />
    </label>
  );

  return (
    <section className="talvek-carte">
      <h2>Identité de votre entreprise et documents A4</h2>
      <div className="talvek-grille-champs">
        {BEFORE_COUNTRY.map(field)}
        <label className="talvek-champ">
          <span>Pays & devise</span>
          <select
            data-testid="param-pays"
            // An unknown code reads as the Republic of the Congo, as everywhere else.
            value={countryByCode(structure.paysCode).code}
            onChange={(e) => setStructure(chooseCountry(structure, e.target.value))}
          >
            {COUNTRIES.map((c) => (
              <option key={c.code} value={c.code}>
                {countryOptionLabel(c)}
              </option>
            ))}
          </select>
        </label>
        {AFTER_COUNTRY.map(field)}
        <label className="talvek-champ talvek-pleine-largeur">
          <span>Mentions en-tête A4</span>
          <textarea
            data-testid="param-mentions"
            rows={3}
            value={structure.mentionsDroite}
            onChange={(e) => edit({ mentionsDroite: e.target.value })}
          />
        </label>
      </div>
      <div className="talvek-actions">
        <button
          type="button"
          className="talvek-bouton talvek-primaire"
          data-testid="btn-sauver-structure"
          disabled={saving}
          onClick={save}
        >
          Enregistrer l&apos;identité
        </button>
      </div>
    </section>
  );
}
