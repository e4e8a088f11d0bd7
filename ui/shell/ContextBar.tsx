import type React from 'react';
import { Icon } from '../kit/icons/Icon';

interface ContextBarProps {
  title: string;
  homeButton: boolean;
  onBack: () => void;
  onHome: () => void;
}

/** The bar under the header of secondary screens on phones: back, title, home. */
export function ContextBar({ title, homeButton, onBack, onHome }: ContextBarProps): React.JSX.Element {
  return (
    <nav
      className="talvek-barre-contextuelle talvek-phone-only talvek-no-print"
      data-testid="barre-contextuelle-ecran"
    >
      <button
        type="button"
        className="talvek-bouton-barre"
        data-testid="btn-retour-contextuel"
        onClick={onBack}
      >
        <Icon name="chevron-gauche" size={18} />
        Retour
      </button>
      <span className="talvek-barre-titre">{title}</span>
      {homeButton ? (
        <button
          type="button"
          className="talvek-bouton-barre"
          data-testid="btn-accueil-contextuel"
          onClick={onHome}
        >
          <Icon name="accueil" size={18} />
          Accueil
        </button>
      ) : (
        <span className="talvek-bouton-barre talvek-vide" aria-hidden="true" />
      )}
    </nav>
  );
}
