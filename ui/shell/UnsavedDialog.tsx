import type React from 'react';
import { ModalActions } from '../kit/ModalActions';
import { ModalFrame } from '../kit/ModalFrame';

interface UnsavedDialogProps {
  onStay: () => void;
  onLeave: () => void;
}

/** Asks before leaving a module form that holds unsaved input; Escape stays on the form. */
export function UnsavedDialog({ onStay, onLeave }: UnsavedDialogProps): React.JSX.Element {
  return (
    <ModalFrame
      label="Quitter le formulaire en cours"
      testId="modal-protection-nav"
      className="talvek-carte talvek-modal"
      backdropClassName="talvek-modale-voile talvek-voile talvek-voile-modal"
      onEscape={onStay}
    >
      <h2>Modifications non enregistrées</h2>
      <p>
        Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce
        formulaire ou quitter sans enregistrer ?
      </p>
      <ModalActions>
        <button type="button" className="talvek-bouton talvek-primaire" onClick={onStay}>
          Continuer la saisie
        </button>
        <button type="button" className="talvek-bouton talvek-danger" onClick={onLeave}>
          Quitter sans enregistrer
        </button>
      </ModalActions>
    </ModalFrame>
  );
}
