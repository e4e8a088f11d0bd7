import type React from 'react';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { Icon } from '../kit/icons/Icon';
import type { NavState } from './navigation';

interface BottomBarProps {
  nav: NavState;
  plusOpen: boolean;
  onModule: (id: string) => void;
  onPlus: () => void;
}

/** The bottom bar of phones: the first three modules and "Plus". */
export function BottomBar({ nav, plusOpen, onModule, onPlus }: BottomBarProps): React.JSX.Element {
  return (
    <nav className="talvek-barre-bas talvek-phone-only talvek-no-print" data-testid="barre-navigation-bas">
      {CATALOGUE.slice(0, 3).map((m) => (
        <button
          key={m.id}
          type="button"
          className={
            nav.ecran === 'module' && nav.moduleId === m.id ? 'talvek-onglet-bas actif' : 'talvek-onglet-bas'
          }
          data-testid={`btn-nav-${m.id}`}
          onClick={() => onModule(m.id)}
        >
          <Icon name={m.icone} />
          <span>{m.nomCourt}</span>
        </button>
      ))}
      <button
        type="button"
        className={plusOpen ? 'talvek-onglet-bas actif' : 'talvek-onglet-bas'}
        data-testid="btn-nav-plus"
        onClick={onPlus}
      >
        <Icon name="bouton-plus" />
        <span>Plus</span>
      </button>
    </nav>
  );
}
