import type React from 'react';
import { orientationLabel, recommendedOrientation, type Orientation } from './orientationPrefs';

interface Props {
  valeur: Orientation;
  /** Document kind the picker is for; gives the recommended orientation of the hint. */
  genre: string;
  onChange: (orientation: Orientation) => void;
  prefixe?: string;
  compact?: boolean;
}

/** Portrait / landscape radio group; holds no state of its own. */
export function OrientationPicker({
  valeur,
  genre,
  onChange,
  prefixe = 'orientation',
  compact = false,
}: Props): React.JSX.Element {
  return (
    <div
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      data-testid={`${prefixe}-selecteur`}
      className={`ws-orientation${compact ? ' ws-orientation-compact' : ''}`}
    >
      <span>Orientation :</span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={valeur === o}
          data-testid={`${prefixe}-${o}`}
          className={valeur === o ? 'ws-btn ws-btn-actif' : 'ws-btn'}
          onClick={() => onChange(o)}
        >
          {orientationLabel(o, true)}
        </button>
      ))}
      {!compact && (
        <span className="ws-hint">
          (Recommandé : {orientationLabel(recommendedOrientation(genre), true)})
        </span>
      )}
    </div>
  );
}
