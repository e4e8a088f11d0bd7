import type React from 'react';
import { useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import { exportPdf } from '../documents/pdfWriter';
import { printDocument } from '../documents/printDocument';
import type { OpenDocument } from '../documents/documentRequests';
import { Icon } from '../kit/icons/Icon';
import { firstDocumentName, GUIDE_FILE_NAME, helpGuide, requiredFieldLabels, topicLabel } from './helpGuide';
import { useIssuer } from './useIssuer';
import './help.css';

export interface HelpScreenProps {
  store?: LocalStore;
  structure: Structure;
  /** A device of the local network's browser: no updates there. */
  secondary: boolean;
  openDocument: (document: OpenDocument) => void;
  onOpenModule: (moduleId: string) => void;
  onOpenTraining: () => void;
  onOpenUpdates: () => void;
}

function guideDocument(structure: Structure): OpenDocument {
  return {
    orientation: 'portrait',
    describe: (orientation) => helpGuide(CATALOGUE, structure, orientation),
    shareName: () => GUIDE_FILE_NAME,
    save: async (description, openAfter) => {
      try {
        const outcome = await exportPdf(description, GUIDE_FILE_NAME, openAfter);
        return outcome.message || (outcome.ok ? 'Guide PDF enregistré.' : "Échec de l'export PDF.");
      } catch {
        return "Échec de l'export PDF.";
      }
    },
    print: (description) => {
      try {
        const outcome = printDocument(description);
        return outcome.message || (outcome.ok ? 'Impression prête.' : 'Impression impossible.');
      } catch {
        return 'Impression impossible.';
      }
    },
  };
}

function StartCards({ secondary, onOpenUpdates }: { secondary: boolean; onOpenUpdates: () => void }) {
  return (
    <div className="talvek-aide-cartes" data-testid="aide-demarrage">
      <article className="talvek-carte">
        <h3>1. Travail 100 % hors ligne et données locales</h3>
        <p>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est
          requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </article>
      <article className="talvek-carte">
        <h3>2. Mises à jour ponctuelles et journal des nouveautés</h3>
        <p>
          Dans <strong>Mises à jour &amp; Nouveautés</strong>, consultez à tout moment, sans Internet, ce
          qu'apporte chaque version, expliqué en français clair. Un clic sur{' '}
          <strong>Vérifier les mises à jour</strong> conserve toutes vos données intactes.
        </p>
        {!secondary && (
          <button
            type="button"
            className="talvek-bouton"
            data-testid="aide-ouvrir-mises-a-jour"
            onClick={onOpenUpdates}
          >
            <Icon name="rafraichir" size={18} />
            Ouvrir Mises à jour &amp; Nouveautés
          </button>
        )}
      </article>
      <article className="talvek-carte">
        <h3>3. Sauvegardes chiffrées et sécurité</h3>
        <p>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée protégée par votre
          phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre
          supérieure.
        </p>
      </article>
    </div>
  );
}

function ModuleTopic({ module, onOpen }: { module: ModuleDefinition; onOpen: () => void }) {
  return (
    <article className="talvek-carte" data-testid={`aide-module-${module.id}`}>
      <h3>Module : {module.nom}</h3>
      <p>
        Objet géré : <strong>{module.objetCentral}</strong> · Document associé :{' '}
        <strong>{firstDocumentName(module, 'Document A4')}</strong>.
      </p>
      <ol className="talvek-aide-etapes">
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le
          formulaire de création.
        </li>
        <li>
          Renseignez les champs obligatoires : <strong>{requiredFieldLabels(module).join(', ')}</strong>.
        </li>
        <li>
          Ouvrez n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp,
          afficher <strong>Aperçu &amp; PDF A4</strong> ou <strong>Imprimer</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> en tête de liste pour imprimer un relevé papier à remplir sur
          le terrain puis reporter sans doublon, ou <strong>CSV</strong> pour exporter / importer vos
          tableaux.
        </li>
      </ol>
      <button type="button" className="talvek-bouton talvek-primaire" onClick={onOpen}>
        <Icon name={module.icone} size={18} />
        Ouvrir {module.nom}
      </button>
    </article>
  );
}

/** The offline guide: getting started, one topic per module, and the printable guide. */
export function HelpScreen(props: HelpScreenProps): React.JSX.Element {
  const [topic, setTopic] = useState('demarrage');
  const issuer = useIssuer(props.store);
  const module = CATALOGUE.find((m) => m.id === topic);
  return (
    <section data-testid="ecran-aide">
      <div className="talvek-carte">
        <h2 className="talvek-titre-ecran">
          <Icon name="aide" />
          Aide interactive hors ligne — {APPLICATION.nom}
        </h2>
        <p className="talvek-sous-titre">Guide pas-à-pas disponible sans Internet · {issuer.contact}</p>
        <div className="talvek-actions">
          <button
            type="button"
            className="talvek-bouton"
            data-testid="btn-pdf-aide"
            onClick={() => props.openDocument(guideDocument(props.structure))}
          >
            <Icon name="imprimer" size={18} />
            Guide PDF / Imprimer
          </button>
          <button type="button" className="talvek-bouton talvek-primaire" onClick={props.onOpenTraining}>
            <Icon name="formation" size={18} />
            Ouvrir la Formation
          </button>
        </div>
        <div className="talvek-aide-sujets" role="group" aria-label="Sujets d'aide">
          {[
            { id: 'demarrage', label: 'Prise en main', icon: 'aide' },
            ...CATALOGUE.map((m) => ({ id: m.id, label: topicLabel(m), icon: m.icone })),
          ].map((t) => (
            <button
              key={t.id}
              type="button"
              className="talvek-bouton talvek-petit"
              aria-pressed={topic === t.id}
              data-testid={`aide-sujet-${t.id}`}
              onClick={() => setTopic(t.id)}
            >
              <Icon name={t.icon} size={16} />
              {t.label}
            </button>
          ))}
        </div>
      </div>
      {module ? (
        <ModuleTopic module={module} onOpen={() => props.onOpenModule(module.id)} />
      ) : (
        <StartCards secondary={props.secondary} onOpenUpdates={props.onOpenUpdates} />
      )}
    </section>
  );
}
