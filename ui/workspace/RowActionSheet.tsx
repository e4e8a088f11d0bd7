import type React from 'react';

interface Props {
  moduleId: string;
  cle: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onFermer: () => void;
  onOuvrir: () => void;
  onModifier: () => void;
  onApercu: () => void;
  onImprimer: () => void;
  onSupprimer: () => void;
}

/** The actions of one row on phones, in a sheet rising from the bottom. */
export function RowActionSheet(props: Props): React.JSX.Element {
  const act = (run: () => void) => () => {
    props.onFermer();
    run();
  };
  return (
    <div className="ws-sheet-bg talvek-no-print" onClick={props.onFermer}>
      <div
        className="ws-sheet"
        role="menu"
        aria-label={`Actions pour ${props.cle}`}
        data-testid={`menu-actions-ligne-${props.moduleId}`}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="ws-sheet-barre">
          <button type="button" className="ws-btn" onClick={props.onFermer}>
            Retour
          </button>
          <strong>{props.cle}</strong>
          <button type="button" className="ws-btn" onClick={props.onFermer}>
            Fermer
          </button>
        </div>
        <button type="button" role="menuitem" onClick={act(props.onOuvrir)}>
          Ouvrir la fiche détaillée
        </button>
        {props.peutEcrire && (
          <button type="button" role="menuitem" onClick={act(props.onModifier)}>
            Modifier l'enregistrement
          </button>
        )}
        <button type="button" role="menuitem" onClick={act(props.onApercu)}>
          Aperçu & PDF A4
        </button>
        <button type="button" role="menuitem" onClick={act(props.onImprimer)}>
          Imprimer A4
        </button>
        {props.peutSupprimer && (
          <button type="button" role="menuitem" className="ws-danger" onClick={act(props.onSupprimer)}>
            Supprimer
          </button>
        )}
      </div>
    </div>
  );
}
