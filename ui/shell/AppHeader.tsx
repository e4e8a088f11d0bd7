import type React from 'react';
import { useLayoutEffect, useRef } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import favicon from '../../assets/favicon.svg';
import brandLogo from '../../assets/medias/logos/talvek.svg';
import type { Compte, Permissions } from '../core/accounts';
import { Icon } from '../kit/icons/Icon';
import { fitTitle, unfitTitle } from './layout';
import type { Theme } from './preferences';
import type { ScreenKey } from './screens';
import { useShell } from './shellContext';

interface AppHeaderProps {
  ecran: ScreenKey;
  account: Compte;
  permissions: Permissions;
  theme: Theme;
  folded: boolean;
  onBack: () => void;
  onModules: () => void;
  onFold: () => void;
  onTheme: () => void;
  onSettings: () => void;
  onLock: () => void;
}

/** The sticky header of the working shell. */
export function AppHeader(p: AppHeaderProps): React.JSX.Element {
  const { phone, secondary } = useShell();
  const title = useRef<HTMLHeadingElement>(null);

  useLayoutEffect(() => {
    const element = title.current;
    if (!element) return;
    if (!phone) {
      unfitTitle(element);
      return;
    }
    const fit = () => fitTitle(element, 10, 16.5);
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [phone]);

  const lockName = secondary ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session';
  const lockTip = `${secondary ? 'Déconnexion (' : 'Verrouiller ('}${p.account.identifiant})`;
  return (
    <header className="talvek-header talvek-no-print">
      {p.ecran !== 'accueil' && (
        <button
          type="button"
          className="talvek-bouton-icone talvek-tablet-only"
          aria-label="Retour"
          data-testid="btn-retour-header"
          onClick={p.onBack}
        >
          <Icon name="chevron-gauche" />
        </button>
      )}
      <button
        type="button"
        className="talvek-bouton-menu talvek-mobile-tablet-only"
        data-testid="bouton-menu-mobile"
        aria-label="Modules"
        onClick={p.onModules}
      >
        <Icon name="menu" />
        <span className="talvek-hide-phone">Modules</span>
      </button>
      <button
        type="button"
        className="talvek-bouton-menu talvek-desktop-only"
        data-testid="bouton-plier-menu"
        onClick={p.onFold}
      >
        <Icon name="menu" />
        <span>{p.folded ? 'Afficher menu' : 'Masquer menu'}</span>
      </button>
      <img
        className="talvek-logo-app"
        src={favicon}
        alt={`Logo HDR ${APPLICATION.nom}`}
        data-testid="logo-app-hdr"
      />
      <img className="talvek-logo-marque talvek-desktop-only" src={brandLogo} alt="Logo officiel TALVEK" />
      <h1 ref={title} className="talvek-header-title" data-testid="titre-app-header">
        {APPLICATION.nom}
      </h1>
      <div className="talvek-header-droite">
        <button
          type="button"
          className="talvek-bouton-icone talvek-hide-phone"
          aria-label="Changer de thème"
          title="Changer de thème"
          data-testid="bouton-theme"
          onClick={p.onTheme}
        >
          <Icon name={p.theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
        </button>
        {p.permissions.peutGererParametres && !secondary && (
          <button
            type="button"
            className="talvek-bouton-icone talvek-hide-phone"
            aria-label="Paramètres"
            title="Paramètres"
            data-testid="bouton-parametres"
            onClick={p.onSettings}
          >
            <Icon name="parametres" />
          </button>
        )}
        <button
          type="button"
          className="talvek-bouton-icone"
          aria-label={lockName}
          title={lockTip}
          data-testid="bouton-verrouiller"
          onClick={p.onLock}
        >
          <Icon name="cadenas" />
        </button>
      </div>
    </header>
  );
}
