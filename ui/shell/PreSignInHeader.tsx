import type React from 'react';
import { APPLICATION } from '../core/catalogue/application';
import favicon from '../../assets/favicon.svg';
import brandLogo from '../../assets/medias/logos/talvek.svg';

/** The header bar of the faces shown before anyone is signed in. */
export function PreSignInHeader(): React.JSX.Element {
  return (
    <header className="talvek-header talvek-header-accueil">
      <img
        className="talvek-logo-app"
        src={favicon}
        alt={`Logo HDR ${APPLICATION.nom}`}
        data-testid="logo-app-hdr"
      />
      <img className="talvek-logo-marque talvek-desktop-only" src={brandLogo} alt="Logo TALVEK" />
      <h1 className="talvek-header-title">{APPLICATION.nom}</h1>
    </header>
  );
}
