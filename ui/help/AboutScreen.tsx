import type React from 'react';
import favicon from '../../assets/favicon.svg';
import { APPLICATION } from '../core/catalogue/application';
import { ISSUER_NAME } from '../core/issuer';
import type { LocalStore } from '../core/store/database';
import { safeImageDataUrl } from '../documents/imageData';
import { Icon } from '../kit/icons/Icon';
import { useIssuer } from './useIssuer';
import './help.css';

export interface AboutScreenProps {
  store?: LocalStore;
  /** A device of the local network's browser: no updates there. */
  secondary: boolean;
  onOpenUpdates: () => void;
}

/** The application's identity, version and publisher. */
export function AboutScreen({ store, secondary, onOpenUpdates }: AboutScreenProps): React.JSX.Element {
  const issuer = useIssuer(store);
  const logo = safeImageDataUrl(issuer.logoDataUrl);
  const signature = safeImageDataUrl(issuer.signatureDataUrl);
  const cachet = safeImageDataUrl(issuer.cachetDataUrl);
  return (
    <section className="talvek-carte talvek-apropos" data-testid="ecran-apropos">
      <div className="talvek-apropos-haut">
        <img className="talvek-apropos-icone" src={favicon} alt={`Icône ${APPLICATION.nom}`} />
        {logo && (
          <span className="talvek-apropos-logo">
            <img src={logo} alt={`Logo ${ISSUER_NAME}`} />
          </span>
        )}
        <div className="talvek-apropos-titre">
          <h2>À propos — {APPLICATION.nom}</h2>
          <p>Version publique {APPLICATION.version}</p>
        </div>
        {!secondary && (
          <button
            type="button"
            className="talvek-bouton talvek-primaire"
            data-testid="btn-apropos-mises-a-jour"
            onClick={onOpenUpdates}
          >
            <Icon name="rafraichir" size={18} />
            Mises à jour &amp; Nouveautés
          </button>
        )}
      </div>
      <p>{APPLICATION.finalite}</p>
      <p>
        <strong>Version publique :</strong> {APPLICATION.version}
        <br />
        {issuer.contact}
        <br />
        {issuer.portail}
      </p>
      <hr />
      <div className="talvek-editeur" data-testid="carte-editeur">
        <p className="talvek-editeur-entete">Éditeur officiel</p>
        <p className="talvek-editeur-slogan">{issuer.slogan}</p>
        <div className="talvek-editeur-signature">
          <div className="pour">POUR {ISSUER_NAME}</div>
          <div>{issuer.signataireTitre}</div>
          <div className="images">
            {signature && <img src={signature} alt="Signature de l'éditeur" />}
            {cachet && <img src={cachet} alt="Cachet de l'éditeur" />}
          </div>
          <div className="trait" />
          <div className="nom">{issuer.signataireNom}</div>
        </div>
      </div>
    </section>
  );
}
