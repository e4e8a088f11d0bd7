import type React from 'react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { computeFields } from '../core/catalogue/automatic';
import { moduleById } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { isPhoneWidth } from '../core/screenSize';
import type { StoredRecord } from '../core/store/records';
import { DEFAULT_CURRENCY } from '../core/values';
import { Dialog } from './Dialog';
import {
  deleteDraft,
  draftKey,
  newRecordValues,
  readDraft,
  recordFormValues,
  validateRecord,
  writeDraft,
  type FormErrors,
} from './formValues';
import {
  readOrientations,
  setOrientation,
  type DocumentKind,
  type Orientation,
} from '../documents/layoutPrefs';
import {
  ALL_STATUSES,
  allSelected,
  countLine,
  filterRecords,
  keyFigures,
  nextSort,
  sortRecords,
  toggleAll,
  type ListCriteria,
} from './listView';
import { ModuleList } from './ModuleList';
import { localChannel, remoteChannel, type RecordChannel } from './recordChannel';
import { RecordForm, formWidthOf } from './RecordForm';
import { recordDisplayKey } from './recordKeys';
import { RecordView } from './RecordView';
import { RowActionSheet } from './RowActionSheet';
import {
  memoryOfContexts,
  type ActionOutcome,
  type ModuleScreenProps,
  type ModuleView,
  type WorkspaceDocumentRequest,
} from './screenContract';
import { useAlignment } from './useAlignment';
import './workspace.css';

const sharedMemory = memoryOfContexts();

interface FormSession {
  id?: string;
  baseVersion?: number;
  values: RecordValues;
  errors: FormErrors;
  dirty: boolean;
}

interface PendingDelete {
  ids: string[];
  label: string;
}

/** The working surface of one register. A new module or mode starts from a fresh state. */
export function ModuleScreen(props: ModuleScreenProps): React.JSX.Element {
  return <ModuleWorkspace key={`${props.moduleId}|${props.modeFormation === true}`} {...props} />;
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const update = () => setWidth(window.innerWidth);
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return width;
}

function restoreScroll(y: number): void {
  requestAnimationFrame(() => window.scrollTo({ top: y, behavior: 'instant' }));
}

function ModuleWorkspace(props: ModuleScreenProps): React.JSX.Element {
  const module = moduleById(props.moduleId);
  const { droits, onMutationExterne, store, utilisateur, canal } = props;
  const devise = props.devise?.trim() || DEFAULT_CURRENCY;
  const training = props.modeFormation === true;
  const memory = props.memoire ?? sharedMemory;
  const [remembered] = useState(() => memory.read(module.id));
  const tables = props.tablesExternes;
  const remote = !training && onMutationExterne !== undefined && tables !== undefined;

  // On a secondary device every snapshot gives a new channel, and with it a reload of the list.
  const channel = useMemo<RecordChannel | undefined>(() => {
    if (canal) return canal;
    if (remote && onMutationExterne)
      return remoteChannel({ tables: () => tables ?? {}, send: onMutationExterne });
    return store ? localChannel(store, utilisateur, training) : undefined;
  }, [canal, remote, tables, onMutationExterne, store, utilisateur, training]);

  const [records, setRecords] = useState<StoredRecord[] | null>(null);
  const [criteria, setCriteria] = useState<ListCriteria>(() => ({
    recherche: remembered?.recherche ?? '',
    filtreStatut: remembered?.filtreStatut ?? ALL_STATUSES,
    triColonne: remembered ? remembered.triColonne : module.triDefaut.colonne,
    triSens: remembered?.triSens ?? module.triDefaut.sens,
  }));
  const scrollY = useRef(remembered?.scrollY ?? 0);
  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const [vue, setVue] = useState<ModuleView>('liste');
  const [shownId, setShownId] = useState<string | null>(null);
  const [form, setForm] = useState<FormSession | null>(null);
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState('');
  const [sheet, setSheet] = useState<StoredRecord | null>(null);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [unsavedOpen, setUnsavedOpen] = useState(false);
  const [orientations, setOrientations] = useState(() => readOrientations());
  const width = useWindowWidth();
  const phone = isPhoneWidth(width);

  const load = useCallback(
    () => (channel ? channel.load(module) : Promise.resolve<StoredRecord[]>([])),
    [channel, module],
  );
  const reload = async () => {
    try {
      setRecords(await load());
    } catch {
      setMessage('Lecture des données locales impossible.');
    }
  };
  useEffect(() => {
    let live = true;
    load().then(
      (loaded) => live && setRecords(loaded),
      () => {
        if (!live) return;
        setRecords((previous) => previous ?? []);
        setMessage('Lecture des données locales impossible.');
      },
    );
    return () => {
      live = false;
    };
  }, [load]);

  const firstLoad = useRef(true);
  useEffect(() => {
    if (records === null || !firstLoad.current) return;
    firstLoad.current = false;
    if (remembered) restoreScroll(remembered.scrollY);
  }, [records, remembered]);

  const { recherche, filtreStatut, triColonne, triSens } = criteria;
  const sorted = useMemo(
    () => (records ? sortRecords(module, records, { triColonne, triSens }) : []),
    [module, records, triColonne, triSens],
  );
  const displayed = useMemo(
    () => filterRecords(sorted, { recherche, filtreStatut }),
    [sorted, recherche, filtreStatut],
  );
  const tiles = useMemo(() => keyFigures(module, displayed, devise), [module, displayed, devise]);
  const alignment = useAlignment(module, displayed);
  const shown = shownId === null ? undefined : records?.find((r) => r.id === shownId);

  const updateCriteria = (patch: Partial<ListCriteria>) => {
    const next = { ...criteria, ...patch };
    setCriteria(next);
    memory.write(module.id, { ...next, scrollY: scrollY.current });
  };
  const rememberScroll = () => {
    scrollY.current = window.scrollY;
    memory.write(module.id, { ...criteria, scrollY: scrollY.current });
  };
  const backToList = () => {
    setVue('liste');
    setForm(null);
    setUnsavedOpen(false);
    setShownId(null);
    restoreScroll(scrollY.current);
  };

  const title =
    vue === 'formulaire'
      ? `${form?.id ? 'Modifier' : 'Nouveau'} — ${module.objetCentral}`
      : vue === 'fiche'
        ? `Fiche — ${module.objetCentral}`
        : module.nom;
  // The shell's callbacks may be new functions at every render: they are told of changes only.
  const callbacks = useRef(props);
  useEffect(() => {
    callbacks.current = props;
  });
  useEffect(() => callbacks.current.onVueChange?.(vue, title), [vue, title]);
  const dirty = vue === 'formulaire' && form?.dirty === true;
  useEffect(() => callbacks.current.onDirtyChange?.(dirty), [dirty]);

  const openNew = () => {
    if (!droits.peutEcrire)
      return setMessage("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
    rememberScroll();
    const values = newRecordValues(module, readDraft(draftKey(module.id, training)), new Date());
    setForm({ values, errors: {}, dirty: false });
    setVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };
  const openEdit = (record: StoredRecord) => {
    if (!droits.peutEcrire) return setMessage("Rôle Lecteur : la modification n'est pas autorisée.");
    if (vue === 'liste') rememberScroll();
    const version = Number(record.version_enregistrement);
    setForm({
      id: String(record.id),
      baseVersion: Number.isInteger(version) && version >= 1 ? version : 1,
      values: recordFormValues(module, record),
      errors: {},
      dirty: false,
    });
    setVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };
  const openView = (record: StoredRecord) => {
    rememberScroll();
    setShownId(String(record.id));
    setVue('fiche');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };
  const changeField = (cle: string, value: unknown) => {
    if (!form) return;
    const values = { ...form.values, [cle]: value };
    const errors = { ...form.errors };
    delete errors[cle];
    setForm({ ...form, values, errors, dirty: true });
    if (!form.id) writeDraft(draftKey(module.id, training), values);
  };
  const leave = () => {
    if (vue === 'formulaire' && form?.dirty) setUnsavedOpen(true);
    else backToList();
  };

  const save = async () => {
    if (!form || saving) return;
    if (!droits.peutEcrire) return setMessage('Rôle Lecteur : enregistrement refusé (lecture seule).');
    const values = computeFields(module, form.values);
    const errors = validateRecord(module, values);
    if (Object.keys(errors).length > 0) {
      setForm({ ...form, errors });
      setUnsavedOpen(false);
      return;
    }
    const toWrite: RecordValues = { ...values, est_exemple: false };
    if (form.id) toWrite.id = form.id;
    setSaving(true);
    const outcome = channel
      ? await channel.save(module.table, toWrite, form.baseVersion)
      : { ok: false, message: undefined, conflit: false };
    setSaving(false);
    if (!outcome.ok) {
      setMessage(outcome.message || 'Enregistrement non appliqué.');
      setUnsavedOpen(false);
      if (outcome.conflit) backToList();
      return;
    }
    if (!form.id) deleteDraft(draftKey(module.id, training));
    setMessage(
      outcome.message || (form.id ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'),
    );
    backToList();
    await reload();
    props.onDonneesModifiees?.();
  };

  // A second click on the confirmation while the first deletion runs must not delete (and journal) again.
  const deleting = useRef(false);
  const askDelete = (ids: string[], label: string) => {
    if (!droits.peutSupprimer)
      return setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
    deleting.current = false;
    setPendingDelete({ ids, label });
  };
  const confirmDelete = async () => {
    if (!pendingDelete || !channel || deleting.current) return;
    if (!droits.peutSupprimer)
      return setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
    deleting.current = true;
    const outcome = await channel.remove(module.table, pendingDelete.ids);
    setPendingDelete(null);
    const gone = new Set(outcome.supprimes);
    setSelection((current) => new Set([...current].filter((id) => !gone.has(id))));
    if (shownId !== null && gone.has(shownId)) backToList();
    if (gone.size > 0) {
      await reload();
      props.onDonneesModifiees?.();
    }
    setMessage(
      outcome.ok
        ? `${gone.size} élément(s) supprimé(s) définitivement.`
        : outcome.message || "Suppression refusée par l'appareil maître.",
    );
  };

  const changeOrientation = (kind: DocumentKind, o: Orientation) => setOrientations(setOrientation(kind, o));
  const requestDocument = (
    genre: WorkspaceDocumentRequest['genre'],
    action: WorkspaceDocumentRequest['action'],
    titre: string,
    enregistrements: RecordValues[],
  ) => {
    const request: WorkspaceDocumentRequest = {
      genre,
      action,
      titre,
      module,
      enregistrements,
      orientation: orientations[genre],
      profilAlignement: alignment.profil,
      devise,
      changerOrientation: (o) => changeOrientation(genre, o),
    };
    if (props.structure) request.structure = props.structure;
    void showOutcome(props.onOpenDocument?.(request));
  };
  // Actions run by the shell (documents, CSV, WhatsApp) may answer a sentence for the message area.
  const showOutcome = async (outcome: ActionOutcome) => {
    const text = await outcome;
    if (typeof text === 'string' && text !== '') setMessage(text);
  };
  const selectedShown = () => displayed.filter((r) => selection.has(String(r.id)));
  const tool = (run: () => void) => () => {
    setToolsOpen(false);
    run();
  };
  const importCsv = async (file: File) => {
    setToolsOpen(false);
    if (!droits.peutEcrire) return setMessage('Rôle Lecteur : import CSV refusé.');
    if (!props.onImportCsv || !channel) return;
    setMessage(await props.onImportCsv(module, file, channel, setMessage));
    await reload();
    props.onDonneesModifiees?.();
  };

  // The shell's back event closes the topmost overlay, then the sub-view; on a bare list it is the shell's.
  const back = useRef<() => boolean>(() => false);
  useEffect(() => {
    back.current = () => {
      if (sheet) setSheet(null);
      else if (unsavedOpen) setUnsavedOpen(false);
      else if (toolsOpen) setToolsOpen(false);
      else if (pendingDelete) setPendingDelete(null);
      else if (vue !== 'liste') leave();
      else return false;
      return true;
    };
  });
  useEffect(() => {
    const onBack = (event: Event) => {
      if (back.current()) event.preventDefault();
    };
    window.addEventListener('talvek-back-module', onBack);
    return () => window.removeEventListener('talvek-back-module', onBack);
  }, []);

  const barTitle = `${vue === 'formulaire' ? (form?.id ? 'Modifier · ' : 'Nouveau · ') : 'Fiche · '}${module.objetCentral}`;

  return (
    <div className={`ws-ecran${phone ? ' ws-mobile' : ''}`} data-testid={`ecran-module-${module.id}`}>
      {vue !== 'liste' && (
        <div className="ws-barre-contexte talvek-no-print" data-testid="barre-contextuelle-module">
          <button type="button" className="ws-btn" data-testid="btn-retour-vue-module" onClick={leave}>
            Retour
          </button>
          <strong>{barTitle}</strong>
          <button type="button" className="ws-btn" data-testid="btn-fermer-vue-module" onClick={leave}>
            {vue === 'formulaire' ? 'Annuler' : 'Fermer'}
          </button>
        </div>
      )}
      {message !== '' && (
        <div className="ws-message talvek-no-print" role="status" data-testid="message-info-module">
          <span>{message}</span>
          <button
            type="button"
            className="ws-btn ws-btn-petit"
            aria-label="Fermer le message"
            onClick={() => setMessage('')}
          >
            Fermer
          </button>
        </div>
      )}
      {vue === 'liste' && (
        <ModuleList
          module={module}
          chargees={records}
          affichees={displayed}
          devise={devise}
          droits={droits}
          mobile={phone}
          criteres={criteria}
          ligneCompte={countLine(displayed, droits.peutEcrire)}
          tuiles={tiles}
          selection={selection}
          toutCoche={allSelected(selection, displayed)}
          outilsOuverts={toolsOpen}
          orientationListe={orientations.liste}
          alignement={{ ...alignment, onBasculer: tool(alignment.onBasculer) }}
          onRecherche={(text) => updateCriteria({ recherche: text })}
          onFiltre={(statut) => updateCriteria({ filtreStatut: statut })}
          onTrier={(cle) => updateCriteria(nextSort(criteria, cle))}
          onCocher={(id) =>
            setSelection((current) => {
              const next = new Set(current);
              if (!next.delete(id)) next.add(id);
              return next;
            })
          }
          onToutCocher={() => setSelection((current) => toggleAll(current, displayed))}
          onOutils={() => setToolsOpen((open) => !open)}
          onOrientationListe={(o) => changeOrientation('liste', o)}
          onAjouter={openNew}
          onSupprimerSelection={() =>
            askDelete([...selection], `${selection.size} élément(s) sélectionné(s)`)
          }
          onApercuListe={tool(() => requestDocument('liste', 'apercu', `État — ${module.nom}`, displayed))}
          onPdfMobile={() => requestDocument('liste', 'pdf', `État — ${module.nom}`, displayed)}
          onFicheVierge={tool(() =>
            requestDocument('vierge', 'apercu', `Fiche de saisie vierge — ${module.nom}`, []),
          )}
          onApercuSelection={() =>
            requestDocument(
              'liste',
              'apercu',
              `${module.nom} — Sélection (${selection.size})`,
              selectedShown(),
            )
          }
          onImprimerSelection={() =>
            requestDocument(
              'liste',
              'imprimer',
              `${module.nom} — Sélection (${selection.size})`,
              selectedShown(),
            )
          }
          onCsvExport={tool(() => void showOutcome(props.onExportCsv?.(module, displayed)))}
          onCsvImport={(file) => void importCsv(file)}
          onOuvrir={openView}
          onModifier={openEdit}
          onActions={setSheet}
          onEffacerFiltres={() => updateCriteria({ recherche: '', filtreStatut: ALL_STATUSES })}
        />
      )}
      {vue === 'fiche' && shown && (
        <RecordView
          module={module}
          record={shown}
          devise={devise}
          peutEcrire={droits.peutEcrire}
          peutSupprimer={droits.peutSupprimer}
          orientation={orientations.fiche}
          onOrientation={(o) => changeOrientation('fiche', o)}
          onSupprimer={() => askDelete([String(shown.id)], `cette fiche (${module.objetCentral})`)}
          onModifier={() => openEdit(shown)}
          onWhatsApp={() => void showOutcome(props.onWhatsApp?.(module, shown))}
          onImprimer={() => requestDocument('fiche', 'imprimer', module.objetCentral, [shown])}
          onApercu={() => requestDocument('fiche', 'apercu', module.objetCentral, [shown])}
        />
      )}
      {vue === 'formulaire' && form && (
        <RecordForm
          module={module}
          valeurs={form.values}
          erreurs={form.errors}
          nouveau={!form.id}
          devise={devise}
          largeur={formWidthOf(width)}
          proposerFormation={!form.id && !training && props.formationDisponible === true}
          enregistrement={saving}
          onChange={changeField}
          onEnregistrer={() => void save()}
          onEntrainer={() => props.onEntrainerFormulaire?.(module.id)}
        />
      )}
      {sheet && (
        <RowActionSheet
          moduleId={module.id}
          cle={recordDisplayKey(module, sheet)}
          peutEcrire={droits.peutEcrire}
          peutSupprimer={droits.peutSupprimer}
          onFermer={() => setSheet(null)}
          onOuvrir={() => openView(sheet)}
          onModifier={() => openEdit(sheet)}
          onApercu={() => requestDocument('fiche', 'apercu', module.objetCentral, [sheet])}
          onImprimer={() => requestDocument('fiche', 'imprimer', module.objetCentral, [sheet])}
          onSupprimer={() => askDelete([String(sheet.id)], recordDisplayKey(module, sheet))}
        />
      )}
      {pendingDelete && (
        <Dialog
          titre="Confirmer la suppression"
          actions={
            <>
              <button type="button" className="ws-btn" onClick={() => setPendingDelete(null)}>
                Annuler
              </button>
              <button
                type="button"
                className="ws-btn ws-danger"
                data-testid="confirmer-suppression"
                onClick={() => void confirmDelete()}
              >
                Confirmer la suppression
              </button>
            </>
          }
        >
          Voulez-vous supprimer définitivement {pendingDelete.label} ? Cette opération est enregistrée dans le
          journal d'audit SHA-256.
        </Dialog>
      )}
      {unsavedOpen && (
        <Dialog
          titre="Modifications non enregistrées"
          testId="modal-protection-saisie"
          actions={
            <>
              <button
                type="button"
                className="ws-btn"
                data-testid="btn-continuer-saisie"
                onClick={() => setUnsavedOpen(false)}
              >
                Continuer la saisie
              </button>
              <button
                type="button"
                className="ws-btn ws-danger"
                data-testid="btn-abandonner-saisie"
                onClick={backToList}
              >
                Abandonner
              </button>
              <button
                type="button"
                className="ws-btn ws-btn-principal"
                data-testid="btn-enregistrer-quitter"
                onClick={() => void save()}
              >
                Enregistrer
              </button>
            </>
          }
        >
          Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou
          abandonner vos modifications ?
        </Dialog>
      )}
    </div>
  );
}
