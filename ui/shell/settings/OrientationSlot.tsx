import type React from 'react';
import { useState } from 'react';
import {
  orientationLabel,
  readOrientations,
  resetOrientations,
  setOrientation,
  type Orientation,
} from '../../documents/orientationPrefs';
import { OrientationPicker } from '../../documents/OrientationPicker';

const ROWS = [
  {
    kind: 'fiche',
    label: 'Fiches individuelles',
    saved: 'Orientation des fiches individuelles enregistrée : ',
  },
  {
    kind: 'liste',
    label: 'États récapitulatifs & tableaux',
    saved: 'Orientation des états récapitulatifs enregistrée : ',
  },
  {
    kind: 'vierge',
    label: 'Fiches vierges terrain (PDF)',
    saved: 'Orientation des fiches vierges enregistrée : ',
  },
] as const;

/**
 * The default-orientation card of the settings screen: one picker per document kind and the
 * reset to the recommendations. Orientations are read again each time the screen is entered.
 */
export function OrientationSlot({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const [prefs, setPrefs] = useState(() => readOrientations());
  const choose = (row: (typeof ROWS)[number], orientation: Orientation): void => {
    setPrefs(setOrientation(row.kind, orientation));
    onMessage(`${row.saved}${orientationLabel(orientation, true)}.`);
  };
  return (
    <section className="talvek-carte" id="param-orientation" data-testid="bloc-orientation-parametres">
      <h2>Orientation par défaut des impressions et exports PDF</h2>
      <p>
        Choisissez l&apos;orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et
        fichiers PDF. Vous pouvez aussi la modifier à tout moment juste avant d&apos;imprimer ou
        d&apos;exporter.
      </p>
      {ROWS.map((row) => (
        <div key={row.kind} className="talvek-orientation-ligne">
          <strong>{row.label}</strong>
          <OrientationPicker
            valeur={prefs[row.kind]}
            genre={row.kind}
            prefixe={`param-orientation-${row.kind}`}
            onChange={(orientation) => choose(row, orientation)}
          />
        </div>
      ))}
      <button
        type="button"
        className="talvek-bouton"
        data-testid="btn-reset-orientation"
        onClick={() => {
          setPrefs(resetOrientations());
          onMessage(
            'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
          );
        }}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </section>
  );
}
