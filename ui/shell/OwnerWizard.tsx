import type React from 'react';
import { useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { COUNTRIES, countryByCode, countryOptionLabel } from '../core/countries';
import type { Structure } from '../core/structure';
import { deviceStorage } from '../core/storage';
import { PinField } from '../kit/PinField';
import {
  clearDraft,
  readDraft,
  wizardRefusal,
  wizardStructure,
  writeDraft,
  type WizardValues,
} from './wizard';

interface OwnerWizardProps {
  onCreate: (identifiant: string, pin: string, structure: Structure) => Promise<void>;
}

interface RowField {
  key: 'nomOrganisme' | 'villeSignature' | 'signataireNom' | 'signataireFonction';
  label: string;
  share: number;
  profile: 'etendu' | 'modere' | 'genereux';
}

const STEP_TWO_ROWS: readonly (readonly RowField[])[] = [
  [
    { key: 'nomOrganisme', label: 'Nom de votre structure', share: 65, profile: 'etendu' },
    { key: 'villeSignature', label: 'Ville de signature', share: 35, profile: 'modere' },
  ],
  [
    { key: 'signataireNom', label: 'Nom complet du signataire', share: 60, profile: 'etendu' },
    { key: 'signataireFonction', label: 'Fonction du signataire', share: 40, profile: 'genereux' },
  ],
];

/** The owner set-up of a fresh main device: two steps, a draft kept as one types, never the PIN. */
export function OwnerWizard({ onCreate }: OwnerWizardProps): React.JSX.Element {
  const [values, setValues] = useState<WizardValues>(() => readDraft(deviceStorage()));
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const change = (patch: Partial<WizardValues>) => {
    const next = { ...values, ...patch };
    setValues(next);
    writeDraft(deviceStorage(), next);
  };

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const refusal = wizardRefusal(values.identifiant, pin);
    if (refusal) {
      setError(refusal);
      return;
    }
    setError('');
    setBusy(true);
    try {
      await onCreate(values.identifiant.trim(), pin, wizardStructure(values));
      clearDraft(deviceStorage());
    } catch (failure) {
      console.error('Création du Propriétaire impossible :', failure);
      setError("Le compte Propriétaire n'a pas pu être enregistré sur cet appareil. Réessayez.");
      setBusy(false);
    }
  };

  return (
    <main className="talvek-page-centree">
      <form
        className="talvek-carte talvek-assistant"
        onSubmit={submit}
        noValidate
        data-testid="assistant-proprietaire"
      >
        <h2 className="talvek-titre-carte talvek-une-ligne">{APPLICATION.nom}</h2>
        <p className="talvek-sous-titre">Initialisation de l&apos;appareil maître</p>
        {values.etape !== 2 ? (
          <div className="talvek-champs">
            <label className="talvek-champ">
              <span>Identifiant du Propriétaire *</span>
              <input
                data-testid="champ-identifiant"
                value={values.identifiant}
                autoComplete="username"
                onChange={(e) => change({ identifiant: e.target.value })}
              />
            </label>
            <PinField
              label="Code PIN personnel (6 chiffres) *"
              testId="champ-pin"
              autoComplete="new-password"
              value={pin}
              onDigits={setPin}
            />
            <label className="talvek-champ">
              <span>Pays et devise (CFA / RDC hors ligne) *</span>
              <select
                data-testid="champ-pays"
                value={countryByCode(values.paysCode).code}
                onChange={(e) => change({ paysCode: e.target.value })}
              >
                {COUNTRIES.map((c) => (
                  <option key={c.code} value={c.code}>
                    {countryOptionLabel(c)}
                  </option>
                ))}
              </select>
            </label>
          </div>
        ) : (
          <div className="talvek-champs">
            {STEP_TWO_ROWS.map((row) => (
              <div className="talvek-rangee" key={row[0]?.key}>
                {row.map((f) => (
                  <label
                    key={f.key}
                    className={`talvek-champ talvek-profil-${f.profile}`}
                    style={{ flexBasis: `${f.share}%` }}
                  >
                    <span>{f.label}</span>
                    <input
                      data-testid={`champ-${f.key}`}
                      value={values[f.key]}
                      onChange={(e) => change({ [f.key]: e.target.value })}
                    />
                  </label>
                ))}
              </div>
            ))}
          </div>
        )}
        {error && (
          <p className="talvek-error" role="alert" data-testid="erreur-assistant">
            {error}
          </p>
        )}
        <div className="talvek-actions">
          {values.etape !== 2 ? (
            <button type="button" className="talvek-bouton" onClick={() => change({ etape: 2 })}>
              Configurer ma structure
            </button>
          ) : (
            <button type="button" className="talvek-bouton" onClick={() => change({ etape: 1 })}>
              Précédent
            </button>
          )}
          <button
            type="submit"
            className="talvek-bouton talvek-primaire"
            disabled={busy}
            data-testid="bouton-creer-proprietaire"
          >
            Créer le compte et démarrer
          </button>
        </div>
      </form>
    </main>
  );
}
