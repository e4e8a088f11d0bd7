import type React from 'react';
import type {
  Density,
  HorizontalAlign,
  ResolvedCellStyle,
  VerticalAlign,
} from '../documents/alignmentProfiles';

export type AlignScope = 'cellule' | 'colonne';

export interface AlignTarget {
  rowId: string;
  cle: string;
  enTete: boolean;
  libelle: string;
  /** Position of the row in the displayed list, from 1; 0 for the header. */
  position: number;
}

interface Props {
  portee: AlignScope;
  cible: AlignTarget | null;
  style: ResolvedCellStyle;
  onPortee: (portee: AlignScope) => void;
  onHorizontal: (h: HorizontalAlign) => void;
  onVertical: (v: VerticalAlign) => void;
  onMarges: (pad: Density) => void;
  onReinitialiser: () => void;
}

const GROUPS = {
  h: [
    ['left', 'Gauche'],
    ['center', 'Centré'],
    ['right', 'Droite'],
  ],
  v: [
    ['top', 'Haut'],
    ['middle', 'Milieu'],
    ['bottom', 'Bas'],
  ],
  pad: [
    ['compact', 'Compact'],
    ['normal', 'Normal'],
    ['confort', 'Confort'],
  ],
} as const;

function targetText(cible: AlignTarget | null): string {
  if (!cible) return 'Cliquez sur une cellule du tableau';
  return cible.enTete ? `En-tête · ${cible.libelle}` : `Ligne ${cible.position} · ${cible.libelle}`;
}

/** Alignment and spacing of the list table's cells and columns. */
export function AlignmentToolbar(props: Props): React.JSX.Element {
  const { style, cible } = props;
  const button = (testId: string, label: string, active: boolean, onClick: () => void, disabled = false) => (
    <button
      key={testId}
      type="button"
      data-testid={testId}
      aria-pressed={active}
      className={active ? 'ws-btn ws-btn-actif' : 'ws-btn'}
      disabled={disabled}
      onClick={onClick}
    >
      {label}
    </button>
  );
  return (
    <div
      role="toolbar"
      aria-label="Alignement et espacement des cellules du tableau"
      data-testid="barre-alignement-cellules"
      className="ws-align-barre talvek-no-print"
    >
      <span data-testid="align-cible-label" className="ws-align-cible">
        {targetText(cible)}
      </span>
      <div role="group" aria-label="Portée" className="ws-align-groupe">
        <span>Portée</span>
        {button('align-portee-cellule', 'Cellule', props.portee === 'cellule', () =>
          props.onPortee('cellule'),
        )}
        {button('align-portee-colonne', 'Colonne', props.portee === 'colonne', () =>
          props.onPortee('colonne'),
        )}
      </div>
      <div role="group" aria-label="Horizontal" className="ws-align-groupe">
        <span>Horizontal</span>
        {GROUPS.h.map(([value, label]) =>
          button(`align-h-${value}`, label, style.h === value, () => props.onHorizontal(value), !cible),
        )}
      </div>
      <div role="group" aria-label="Vertical" className="ws-align-groupe">
        <span>Vertical</span>
        {GROUPS.v.map(([value, label]) =>
          button(`align-v-${value}`, label, style.v === value, () => props.onVertical(value), !cible),
        )}
      </div>
      <div role="group" aria-label="Marges" className="ws-align-groupe">
        <span>Marges</span>
        {GROUPS.pad.map(([value, label]) =>
          button(`align-pad-${value}`, label, style.pad === value, () => props.onMarges(value)),
        )}
      </div>
      <button type="button" data-testid="align-reset" className="ws-btn" onClick={props.onReinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
