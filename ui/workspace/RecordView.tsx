import type React from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import { fieldPresentations } from '../core/labels';
import type { StoredRecord } from '../core/store/records';
import type { Orientation } from '../documents/orientationPrefs';
import { OrientationPicker } from '../documents/OrientationPicker';
import { recordReference } from './recordKeys';
import { sheetLayout } from './recordSheet';
import { StatusBadge } from './StatusBadge';

interface Props {
  module: ModuleDefinition;
  record: StoredRecord;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  orientation: Orientation;
  onOrientation: (o: Orientation) => void;
  onSupprimer: () => void;
  onModifier: () => void;
  onWhatsApp: () => void;
  onImprimer: () => void;
  onApercu: () => void;
}

/** One record as a detailed sheet: its fields paired two by two, then its actions. */
export function RecordView(props: Props): React.JSX.Element {
  const { module, record } = props;
  const labels = fieldPresentations(module.champs, props.devise);
  const status = record.statut;
  return (
    <section className="ws-fiche" data-testid={`fiche-${module.id}`}>
      <h2 className="ws-fiche-titre">
        Fiche {module.objetCentral} — {recordReference(module, record)}
      </h2>
      <div className="ws-muted">Version {String(record.version_enregistrement ?? '')}</div>
      {status !== undefined && status !== null && String(status) !== '' && (
        <StatusBadge statut={String(status)} />
      )}
      <dl className="ws-fiche-grille">
        {sheetLayout(module, record, props.devise).map(({ field, texte, pleineLargeur }) => (
          <div key={field.cle} className={pleineLargeur ? 'ws-fiche-item ws-fiche-pleine' : 'ws-fiche-item'}>
            <dt>{labels[field.cle]?.label ?? field.libelle}</dt>
            <dd>{field.type === 'statut' && texte !== '—' ? <StatusBadge statut={texte} /> : texte}</dd>
          </div>
        ))}
      </dl>
      <div className="ws-fiche-actions talvek-no-print">
        {props.peutSupprimer && (
          <button
            type="button"
            className="ws-btn ws-danger"
            data-testid={`supprimer-fiche-${module.id}`}
            onClick={props.onSupprimer}
          >
            Supprimer
          </button>
        )}
        {props.peutEcrire && (
          <button
            type="button"
            className="ws-btn ws-btn-principal"
            data-testid={`modifier-fiche-${module.id}`}
            onClick={props.onModifier}
          >
            Modifier
          </button>
        )}
        <OrientationPicker
          prefixe="orientation-fiche"
          genre="fiche"
          compact
          valeur={props.orientation}
          onChange={props.onOrientation}
        />
        <button
          type="button"
          className="ws-btn"
          data-testid={`whatsapp-${module.id}`}
          onClick={props.onWhatsApp}
        >
          WhatsApp
        </button>
        <button
          type="button"
          className="ws-btn"
          data-testid={`imprimer-${module.id}`}
          onClick={props.onImprimer}
        >
          Imprimer
        </button>
        <button type="button" className="ws-btn" data-testid={`pdf-${module.id}`} onClick={props.onApercu}>
          Aperçu & PDF A4
        </button>
      </div>
    </section>
  );
}
