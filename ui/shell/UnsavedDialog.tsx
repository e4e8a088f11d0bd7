import type React from 'react';

interface UnsavedDialogProps {
  onStay: () => void;
  onLeave: () => void;
}

/** Asks before leaving a module form that holds unsaved input. */
export function UnsavedDialog({ onStay, onLeave }: UnsavedDialogProps): React.JSX.Element {
  return (
    <div className="talvek-voile talvek-voile-modal">
      <div
        className="talvek-carte talvek-modal"
        role="dialog"
        aria-modal="true"
        aria-label="Quitter le formulaire en cours"
        data-testid="modal-protection-nav"
      >
        <h2>Modifications non enregistrées</h2>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce
          formulaire ou quitter sans enregistrer ?
        </p>
        <div className="talvek-actions">
          <button type="button" className="talvek-bouton talvek-primaire" onClick={onStay}>
            Continuer la saisie
          </button>
          <button type="button" className="talvek-bouton talvek-danger" onClick={onLeave}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
