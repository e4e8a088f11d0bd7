import type React from 'react';
import { useRef } from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import { statusField } from '../core/catalogue/catalogue';
import type { StoredRecord } from '../core/store/records';
import { AlignmentToolbar, type AlignScope, type AlignTarget } from './AlignmentToolbar';
import {
  adjustmentCount,
  resolveCell,
  type AlignmentProfile,
  type Density,
  type HorizontalAlign,
  type ResolvedCellStyle,
  type VerticalAlign,
} from '../documents/alignmentProfiles';
import type { Orientation } from '../documents/orientationPrefs';
import { ALL_STATUSES, type KeyFigureValue, type ListCriteria } from './listView';
import { OrientationPicker } from '../documents/OrientationPicker';
import type { ListTableProps } from './ListTableParts';
import { PhoneTable } from './PhoneTable';
import type { WorkspaceRights } from './screenContract';
import { WideTable } from './WideTable';

export interface ListAlignment {
  actif: boolean;
  profil: AlignmentProfile;
  portee: AlignScope;
  cible: AlignTarget | null;
  onBasculer: () => void;
  onCibler: (cible: AlignTarget, activer: boolean) => void;
  onPortee: (portee: AlignScope) => void;
  onHorizontal: (h: HorizontalAlign) => void;
  onVertical: (v: VerticalAlign) => void;
  onMarges: (pad: Density) => void;
  onReinitialiser: () => void;
}

interface Props {
  module: ModuleDefinition;
  chargees: readonly StoredRecord[] | null;
  affichees: readonly StoredRecord[];
  devise: string;
  droits: WorkspaceRights;
  mobile: boolean;
  criteres: ListCriteria;
  ligneCompte: string;
  tuiles: KeyFigureValue[];
  selection: ReadonlySet<string>;
  toutCoche: boolean;
  outilsOuverts: boolean;
  orientationListe: Orientation;
  alignement: ListAlignment;
  onRecherche: (text: string) => void;
  onFiltre: (statut: string) => void;
  onTrier: (cle: string) => void;
  onCocher: (id: string) => void;
  onToutCocher: () => void;
  onOutils: () => void;
  onOrientationListe: (o: Orientation) => void;
  onAjouter: () => void;
  onSupprimerSelection: () => void;
  onApercuListe: () => void;
  onPdfMobile: () => void;
  onFicheVierge: () => void;
  onApercuSelection: () => void;
  onImprimerSelection: () => void;
  onCsvExport: () => void;
  onCsvImport: (file: File) => void;
  /** Only the first screen of the register is shown while the rest is read. */
  partielle?: boolean;
  /** While the register is prepared for the first time: how far, in percent. */
  avancement?: number | null;
  /** An import runs: the control is disabled until it ends. */
  importEnCours?: boolean;
  onOuvrir: (record: StoredRecord) => void;
  onModifier: (record: StoredRecord) => void;
  onActions: (record: StoredRecord) => void;
  onEffacerFiltres: () => void;
}

/** The style the toolbar's groups show: the selected cell's, or left, middle and the table density. */
function selectedStyle(a: ListAlignment, module: ModuleDefinition): ResolvedCellStyle {
  if (!a.cible) return { h: 'left', v: 'middle', pad: a.profil.densiteGlobale };
  const { rowId, cle } = a.cible;
  const field = module.champs.find((f) => f.cle === cle) ?? { cle, type: 'texte' as const };
  return resolveCell(a.profil, rowId, field);
}

/** The list view: tools, key figures, search and filter, selection actions and the table. */
export function ModuleList(props: Props): React.JSX.Element {
  const { module, droits, mobile, alignement: a } = props;
  const id = module.id;
  const status = statusField(module);
  const n = props.selection.size;
  const nothing = props.affichees.length === 0;
  // What works on the whole list waits for all of it.
  const notWhole = nothing || props.partielle === true;
  const count = adjustmentCount(a.profil);
  const csvFile = useRef<HTMLInputElement>(null);

  const table: ListTableProps = {
    module,
    rows: props.affichees,
    devise: props.devise,
    selection: props.selection,
    toutCoche: props.toutCoche,
    onCocher: props.onCocher,
    onToutCocher: props.onToutCocher,
    triColonne: props.criteres.triColonne,
    triSens: props.criteres.triSens,
    onTrier: props.onTrier,
    onOuvrir: props.onOuvrir,
  };

  const tools = (
    <div className="ws-outils talvek-no-print">
      {droits.peutEcrire && (
        <>
          {/* A real button (reached by Tab, pressed with Enter) that opens the file chooser. While an
              import runs it stays focusable and says it is unavailable. */}
          <button
            type="button"
            className={props.importEnCours ? 'ws-btn ws-btn-inactif' : 'ws-btn'}
            data-testid={`csv-import-${id}`}
            aria-disabled={props.importEnCours === true}
            onClick={() => {
              if (!props.importEnCours) csvFile.current?.click();
            }}
          >
            Importer CSV
          </button>
          <input
            ref={csvFile}
            type="file"
            accept=".csv,text/csv"
            hidden
            tabIndex={-1}
            data-testid={`fichier-csv-${id}`}
            disabled={props.importEnCours === true}
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = '';
              if (file) props.onCsvImport(file);
            }}
          />
        </>
      )}
      <button
        type="button"
        className="ws-btn"
        data-testid={`csv-export-${id}`}
        disabled={notWhole}
        onClick={props.onCsvExport}
      >
        CSV
      </button>
      <OrientationPicker
        prefixe="orientation-liste"
        genre="liste"
        valeur={props.orientationListe}
        onChange={props.onOrientationListe}
      />
      <button
        type="button"
        className={a.actif ? 'ws-btn ws-btn-actif' : 'ws-btn'}
        data-testid={`alignement-cellules-${id}`}
        aria-pressed={a.actif}
        title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
        onClick={a.onBasculer}
      >
        Alignement{count > 0 ? ` (${count})` : ''}
      </button>
      <button
        type="button"
        className="ws-btn"
        data-testid={`apercu-${id}`}
        disabled={notWhole}
        onClick={props.onApercuListe}
      >
        PDF / Imprimer la liste
      </button>
      <button
        type="button"
        className="ws-btn"
        data-testid={`fiche-vierge-${id}`}
        onClick={props.onFicheVierge}
      >
        Fiche vierge papier
      </button>
    </div>
  );

  return (
    <>
      <div className="ws-entete">
        <div>
          <h2 className="ws-titre">{module.nom}</h2>
          <div className="ws-compte" data-testid={`compte-${id}`}>
            {props.ligneCompte}
          </div>
        </div>
        <div className="ws-entete-boutons talvek-no-print">
          {mobile && (
            <button
              type="button"
              className="ws-btn"
              data-testid={`pdf-liste-mobile-${id}`}
              disabled={notWhole}
              onClick={props.onPdfMobile}
            >
              PDF
            </button>
          )}
          {mobile && (
            <button
              type="button"
              className="ws-btn"
              data-testid="btn-outils-mobile"
              aria-expanded={props.outilsOuverts}
              onClick={props.onOutils}
            >
              {props.outilsOuverts ? 'Outils ▴' : 'Outils ▾'}
            </button>
          )}
        </div>
      </div>
      {(!mobile || props.outilsOuverts) && tools}
      <div className="ws-tuiles">
        {props.tuiles.map((t) => (
          <div className="ws-tuile" key={t.libelle}>
            <div className="ws-tuile-libelle">{t.libelle}</div>
            <div className="ws-tuile-valeur">{t.valeur}</div>
          </div>
        ))}
      </div>
      <div className="ws-barre-recherche talvek-no-print">
        <input
          type="search"
          placeholder="Rechercher…"
          aria-label="Rechercher"
          data-testid={`recherche-${id}`}
          value={props.criteres.recherche}
          onChange={(e) => props.onRecherche(e.target.value)}
        />
        {status && (
          <select
            aria-label="Filtrer par statut"
            data-testid={`filtre-${id}`}
            value={props.criteres.filtreStatut}
            onChange={(e) => props.onFiltre(e.target.value)}
          >
            <option value={ALL_STATUSES}>Tous</option>
            {(status.options ?? []).map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        )}
        {droits.peutEcrire && (
          <button
            type="button"
            className="ws-btn ws-btn-principal ws-btn-ajouter"
            data-testid={`ajouter-${id}`}
            aria-label={`Ajouter ${module.objetCentral}`}
            onClick={props.onAjouter}
          >
            +
          </button>
        )}
      </div>
      {n > 0 && (
        <div className="ws-selection talvek-no-print">
          {droits.peutSupprimer && (
            <button type="button" className="ws-btn ws-danger" onClick={props.onSupprimerSelection}>
              Supprimer ({n})
            </button>
          )}
          <button
            type="button"
            className="ws-btn"
            data-testid={`apercu-selection-${id}`}
            onClick={props.onApercuSelection}
          >
            PDF / Imprimer la sélection ({n})
          </button>
          <button type="button" className="ws-btn" onClick={props.onImprimerSelection}>
            Imprimer
          </button>
        </div>
      )}
      {a.actif && (
        <AlignmentToolbar
          portee={a.portee}
          cible={a.cible}
          style={selectedStyle(a, module)}
          onPortee={a.onPortee}
          onHorizontal={a.onHorizontal}
          onVertical={a.onVertical}
          onMarges={a.onMarges}
          onReinitialiser={a.onReinitialiser}
        />
      )}
      {props.chargees === null ? (
        <div className="ws-vide">
          Chargement des données locales...
          {typeof props.avancement === 'number' ? ` ${props.avancement} %` : ''}
        </div>
      ) : props.chargees.length === 0 ? (
        <div className="ws-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {droits.peutEcrire && (
            <button type="button" className="ws-btn ws-btn-principal" onClick={props.onAjouter}>
              Créer le premier élément
            </button>
          )}
        </div>
      ) : nothing ? (
        <div className="ws-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button type="button" className="ws-btn" onClick={props.onEffacerFiltres}>
            Effacer les filtres
          </button>
        </div>
      ) : mobile && !a.actif ? (
        <PhoneTable {...table} onActions={props.onActions} />
      ) : (
        <div className="ws-table-cadre">
          <WideTable
            {...table}
            profil={a.profil}
            modeAlignement={a.actif}
            cible={a.cible}
            onCibler={a.onCibler}
            peutEcrire={droits.peutEcrire}
            onModifier={props.onModifier}
          />
        </div>
      )}
    </>
  );
}
