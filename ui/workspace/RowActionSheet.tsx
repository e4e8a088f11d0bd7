import type React from 'react';
import { ModalFrame } from '../kit/ModalFrame';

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

/** Up and down arrows (and Home, End) move between the items of a menu, as in any menu. */
function moveAmongItems(event: React.KeyboardEvent<HTMLElement>): void {
  const items = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="menuitem"]')];
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next =
    event.key === 'ArrowDown'
      ? (at + 1) % items.length
      : event.key === 'ArrowUp'
        ? (at - 1 + items.length) % items.length
        : event.key === 'Home'
          ? 0
          : event.key === 'End'
            ? items.length - 1
            : -1;
  if (next < 0 || items.length === 0) return;
  event.preventDefault();
  items[next]?.focus();
}

/** The actions of one row on phones, in a sheet rising from the bottom; arrows move between them. */
export function RowActionSheet(props: Props): React.JSX.Element {
  const act = (run: () => void) => () => {
    props.onFermer();
    run();
  };
  return (
    <ModalFrame
      label={`Actions pour ${props.cle}`}
      testId={`menu-actions-ligne-${props.moduleId}`}
      className="ws-sheet"
      backdropClassName="ws-sheet-bg talvek-no-print"
      onEscape={props.onFermer}
      onBackdropClick={props.onFermer}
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
      <div
        className="ws-sheet-actions"
        role="menu"
        aria-label={`Actions pour ${props.cle}`}
        onKeyDown={moveAmongItems}
      >
        <button type="button" role="menuitem" data-autofocus onClick={act(props.onOuvrir)}>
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
    </ModalFrame>
  );
}
