import type React from 'react';
import { Dialog } from './Dialog';
import type { PendingDelete } from './useDeletion';

interface Props {
  pendingDelete: PendingDelete | null;
  onCancelDelete: () => void;
  onConfirmDelete: () => void;
  unsavedOpen: boolean;
  onContinue: () => void;
  onAbandon: () => void;
  onSave: () => void;
  /** A save started from the unsaved-changes dialog runs. */
  saving?: boolean;
  /** A confirmed deletion runs. */
  deleting?: boolean;
}

/** The module screen's two questions: confirming a deletion, and leaving a form with unsaved input. */
export function ModuleDialogs(props: Props): React.JSX.Element {
  const { pendingDelete } = props;
  return (
    <>
      {pendingDelete && (
        <Dialog
          titre="Confirmer la suppression"
          testId="modal-confirmer-suppression"
          onEscape={props.onCancelDelete}
          busy={props.deleting}
          actions={
            <>
              <button type="button" className="ws-btn" onClick={props.onCancelDelete}>
                Annuler
              </button>
              <button
                type="button"
                className="ws-btn ws-danger"
                data-testid="confirmer-suppression"
                onClick={props.onConfirmDelete}
              >
                Confirmer la suppression
              </button>
            </>
          }
        >
          Voulez-vous supprimer définitivement {pendingDelete.label} ? Cette opération est enregistrée dans le
          journal d'audit SHA-256.
        </Dialog>
      )}
      {props.unsavedOpen && (
        <Dialog
          titre="Modifications non enregistrées"
          testId="modal-protection-saisie"
          onEscape={props.onContinue}
          busy={props.saving}
          actions={
            <>
              <button
                type="button"
                className="ws-btn"
                data-testid="btn-continuer-saisie"
                onClick={props.onContinue}
              >
                Continuer la saisie
              </button>
              <button
                type="button"
                className="ws-btn ws-danger"
                data-testid="btn-abandonner-saisie"
                onClick={props.onAbandon}
              >
                Abandonner
              </button>
              <button
                type="button"
                className="ws-btn ws-btn-principal"
                data-testid="btn-enregistrer-quitter"
                onClick={props.onSave}
              >
                Enregistrer
              </button>
            </>
          }
        >
          Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou
          abandonner vos modifications ?
        </Dialog>
      )}
    </>
  );
}
