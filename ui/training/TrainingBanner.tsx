import type React from 'react';
import './training.css';

/** The frame's reminder that the registers show training records only, and the way back. */
export function TrainingBanner({ onLeave }: { onLeave: () => void }): React.JSX.Element {
  return (
    <div
      className="talvek-banniere-formation talvek-no-print"
      role="status"
      data-testid="banniere-mode-formation"
    >
      <span>Mode formation — Données fictives isolées</span>
      <button
        type="button"
        className="talvek-bouton talvek-petit"
        data-testid="btn-quitter-mode-formation"
        onClick={onLeave}
      >
        Revenir au mode opérationnel
      </button>
    </div>
  );
}
