// Over 400 lines: the module screen wires its list, form, record view and dialogs to one state.
import type React from 'react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { moduleById } from '../core/catalogue/catalogue';
import { isPhoneWidth } from '../core/screenSize';
import type { StoredRecord } from '../core/store/records';
import { DEFAULT_CURRENCY } from '../core/values';
import { allSelected, ALL_STATUSES, countLine, nextSort, partialCountLine, toggleAll } from './listView';
import { ModuleDialogs } from './ModuleDialogs';
import { ModuleList } from './ModuleList';
import { localChannel, remoteChannel, type RecordChannel } from './recordChannel';
import { RecordForm, formWidthOf } from './RecordForm';
import { recordDisplayKey } from './recordKeys';
import { RecordView } from './RecordView';
import { RowActionSheet } from './RowActionSheet';
import { firstVisibleRecord, restoreList } from './listAnchor';
import { memoryOfContexts, type ModuleScreenProps, type ModuleView } from './screenContract';
import { useAlignment } from './useAlignment';
import { useBackProtocol } from './useBackProtocol';
import { useDeletion } from './useDeletion';
import { useFormSession } from './useFormSession';
import { useModuleActions } from './useModuleActions';
import { READ_FAILED, useRegisterList } from './useRegisterList';
import {
  findMarked,
  focusElement,
  focusHeading,
  markFocus,
  untilFocused,
  type FocusMark,
} from '../kit/focus';
import './workspace.css';

const sharedMemory = memoryOfContexts();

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

  const [message, setMessage] = useState('');
  const [vue, setVue] = useState<ModuleView>('liste');
  const [shownId, setShownId] = useState<string | null>(null);
  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const [sheet, setSheet] = useState<StoredRecord | null>(null);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [unsavedOpen, setUnsavedOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // The control that opened the form or the record view gets the focus back on the list.
  const opener = useRef<FocusMark | null>(null);
  const [focusTarget, setFocusTarget] = useState<{ view: ModuleView; at: number } | null>(null);
  const aimFocus = (view: ModuleView) => setFocusTarget((t) => ({ view, at: (t?.at ?? 0) + 1 }));
  // Each save attempt is counted, so that the form moves the focus to the first field in error.
  const [attempt, setAttempt] = useState(0);
  const width = useWindowWidth();
  const phone = isPhoneWidth(width);

  // Where the list stood when the user left it for a form or a record.
  const anchor = useRef({
    scrollY: remembered?.scrollY ?? 0,
    premiereFiche: remembered?.premiereFiche,
  });
  const list = useRegisterList(module, channel, devise, memory, remembered, () => anchor.current, setMessage);
  const { register, displayed, criteria, updateCriteria } = list;
  const alignment = useAlignment(module, displayed);
  // The register may hold only what its list shows of each record: the record view reads the
  // whole record, again whenever the register's entry for it changes.
  const listed = shownId === null ? undefined : register.get(shownId);
  const [whole, setWhole] = useState<{ of: StoredRecord; record: StoredRecord | undefined } | null>(null);
  // While a changed record is read again, the view keeps the version it shows.
  const shown = listed && whole?.of.id === listed.id ? whole.record : undefined;
  useEffect(() => {
    let live = true;
    if (listed)
      void register.whole([listed]).then(
        ([record]) => live && setWhole({ of: listed, record }),
        () => live && setMessage(READ_FAILED),
      );
    return () => {
      live = false;
    };
  }, [register, listed]);
  /** Runs `use` with the whole records of these list entries. */
  const withWhole = (records: readonly StoredRecord[], use: (whole: StoredRecord[]) => void) =>
    void register.whole(records).then(use, () => setMessage(READ_FAILED));

  const firstLoad = useRef(true);
  useEffect(() => {
    // The place left is found again in the whole list, not in a first screen read ahead.
    if (list.loaded === null || !list.complete || !firstLoad.current) return;
    firstLoad.current = false;
    if (remembered) restoreList(anchor.current, displayed);
  }, [list.loaded, list.complete, remembered, displayed]);

  const rememberScroll = () => {
    anchor.current = { scrollY: window.scrollY, premiereFiche: firstVisibleRecord() };
    memory.write(module.id, { ...criteria, ...anchor.current });
  };
  const backToList = () => {
    aimFocus('liste');
    setVue('liste');
    session.setForm(null);
    setUnsavedOpen(false);
    setShownId(null);
    restoreList(anchor.current, displayed);
  };

  const session = useFormSession({
    module,
    channel,
    droits,
    training,
    say: setMessage,
    onSaved: async () => {
      await list.afterWrite();
      props.onDonneesModifiees?.();
    },
    onLeave: backToList,
    onUnsavedClosed: () => setUnsavedOpen(false),
  });
  const { form } = session;

  const deletion = useDeletion({
    module,
    channel,
    droits,
    say: setMessage,
    onDeleted: async (gone) => {
      setSelection((current) => new Set([...current].filter((id) => !gone.has(id))));
      if (shownId !== null && gone.has(shownId)) backToList();
      if (gone.size > 0) {
        await list.afterWrite();
        props.onDonneesModifiees?.();
      }
    },
  });
  const { pendingDelete, askDelete } = deletion;

  const actions = useModuleActions({
    props,
    module,
    channel,
    devise,
    profil: alignment.profil,
    say: setMessage,
    onImported: list.afterWrite,
  });
  const { orientations, changeOrientation, requestDocument, showOutcome } = actions;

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

  const leaveListFocus = () => {
    if (vue === 'liste') opener.current = markFocus();
  };
  const toForm = () => {
    aimFocus('formulaire');
    setVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };
  const openNew = () => {
    leaveListFocus();
    if (vue === 'liste') rememberScroll();
    if (session.openNew()) toForm();
  };
  const openEdit = (record: StoredRecord) => {
    leaveListFocus();
    if (vue === 'liste') rememberScroll();
    withWhole([record], ([whole]) => {
      if (whole && session.openEdit(whole)) toForm();
    });
  };
  const openView = (record: StoredRecord) => {
    leaveListFocus();
    rememberScroll();
    aimFocus('fiche');
    setShownId(String(record.id));
    setVue('fiche');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };
  const leave = () => {
    if (vue === 'formulaire' && form?.dirty) setUnsavedOpen(true);
    else backToList();
  };

  const selectedShown = () => displayed.filter((r) => selection.has(String(r.id)));
  const tool = (run: () => void) => () => {
    setToolsOpen(false);
    run();
  };
  const selectionTitle = `${module.nom} — Sélection (${selection.size})`;

  // A change of view moves the focus: the form to its first field, the record view to its
  // heading, the list back to the control that left it (else its heading).
  const rootRef = useRef<HTMLDivElement>(null);
  const focusDone = useRef(0);
  /** Puts the focus where the view just shown wants it; answers whether it could. */
  const placeFocus = (root: HTMLElement): boolean => {
    if (vue === 'formulaire') {
      const first = root.querySelector<HTMLElement>('.ws-form input, .ws-form select, .ws-form textarea');
      return focusElement(first);
    }
    if (vue === 'fiche') return focusHeading(root.querySelector<HTMLElement>('.ws-fiche-titre'));
    if (focusElement(findMarked(opener.current))) return true;
    // While the rows are drawn again, the control may come a frame later; the heading is the fallback.
    return list.loaded !== null && focusHeading(root.querySelector<HTMLElement>('.ws-titre'));
  };
  const placeFocusRef = useRef(placeFocus);
  useEffect(() => {
    placeFocusRef.current = placeFocus;
  });
  // Once per change of view: later reloads of the list (an import, a snapshot) leave the focus alone.
  useEffect(() => {
    if (!focusTarget || focusTarget.view !== vue || focusDone.current === focusTarget.at) return;
    const root = rootRef.current;
    if (!root) return;
    const at = focusTarget.at;
    const finished = () => {
      focusDone.current = at;
    };
    return untilFocused(
      () => {
        const done = placeFocusRef.current(root);
        if (done) finished();
        return done;
      },
      undefined,
      // The person moved the focus (or a dialog took it) before the view could: theirs it stays,
      // whatever later reloads of the list bring.
      finished,
    );
  }, [focusTarget, vue, shown, list.loaded]);

  const saveForm = () => {
    setAttempt((n) => n + 1);
    void session.save();
  };

  useBackProtocol(() => {
    if (sheet) setSheet(null);
    else if (unsavedOpen) setUnsavedOpen(false);
    else if (toolsOpen) setToolsOpen(false);
    else if (pendingDelete) deletion.setPendingDelete(null);
    else if (vue !== 'liste') leave();
    else return false;
    return true;
  });

  const barTitle = `${vue === 'formulaire' ? (form?.id ? 'Modifier · ' : 'Nouveau · ') : 'Fiche · '}${module.objetCentral}`;

  return (
    <div
      ref={rootRef}
      className={`ws-ecran${phone ? ' ws-mobile' : ''}`}
      data-testid={`ecran-module-${module.id}`}
    >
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
      {/* Always present, so that a new message (saved, imported, failed) is read out when it appears. */}
      <div className="ws-annonce" role="status" aria-live="polite">
        {message !== '' && (
          <div className="ws-message talvek-no-print" data-testid="message-info-module">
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
      </div>
      {vue === 'liste' && (
        <ModuleList
          module={module}
          chargees={list.loaded}
          affichees={displayed}
          devise={devise}
          droits={droits}
          mobile={phone}
          criteres={criteria}
          ligneCompte={
            list.complete
              ? countLine(displayed, droits.peutEcrire)
              : partialCountLine(register.expectedSize, droits.peutEcrire)
          }
          partielle={!list.complete}
          avancement={register.readPercent}
          tuiles={list.tiles}
          selection={selection}
          toutCoche={allSelected(selection, displayed)}
          outilsOuverts={toolsOpen}
          orientationListe={orientations.liste}
          alignement={{ ...alignment, onBasculer: tool(alignment.onBasculer) }}
          importEnCours={actions.importing}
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
          onToutCocher={() => {
            // Only the first screen is shown while the rest is read: "all" would not be all.
            if (list.complete) setSelection((current) => toggleAll(current, displayed));
          }}
          onOutils={() => setToolsOpen((open) => !open)}
          onOrientationListe={(o) => changeOrientation('liste', o)}
          onAjouter={openNew}
          onSupprimerSelection={() =>
            askDelete([...selection], `${selection.size} élément(s) sélectionné(s)`)
          }
          onApercuListe={tool(() =>
            withWhole(displayed, (whole) =>
              requestDocument('liste', 'apercu', `État — ${module.nom}`, whole),
            ),
          )}
          onPdfMobile={() =>
            withWhole(displayed, (whole) => requestDocument('liste', 'apercu', `État — ${module.nom}`, whole))
          }
          onFicheVierge={tool(() =>
            requestDocument('vierge', 'apercu', `Fiche de saisie vierge — ${module.nom}`, []),
          )}
          onApercuSelection={() =>
            withWhole(selectedShown(), (whole) => requestDocument('liste', 'apercu', selectionTitle, whole))
          }
          onImprimerSelection={() =>
            withWhole(selectedShown(), (whole) => requestDocument('liste', 'imprimer', selectionTitle, whole))
          }
          onCsvExport={tool(() =>
            withWhole(displayed, (whole) => void showOutcome(props.onExportCsv?.(module, whole))),
          )}
          onCsvImport={(file) => {
            setToolsOpen(false);
            void actions.importCsv(file);
          }}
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
          enregistrement={session.saving}
          onChange={session.changeField}
          tentative={attempt}
          onEnregistrer={saveForm}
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
          onApercu={() =>
            withWhole([sheet], (whole) => requestDocument('fiche', 'apercu', module.objetCentral, whole))
          }
          onImprimer={() =>
            withWhole([sheet], (whole) => requestDocument('fiche', 'imprimer', module.objetCentral, whole))
          }
          onSupprimer={() => askDelete([String(sheet.id)], recordDisplayKey(module, sheet))}
        />
      )}
      <ModuleDialogs
        pendingDelete={pendingDelete}
        onCancelDelete={() => deletion.setPendingDelete(null)}
        deleting={deleting}
        onConfirmDelete={() => {
          setDeleting(true);
          void deletion.confirmDelete().finally(() => setDeleting(false));
        }}
        unsavedOpen={unsavedOpen}
        onContinue={() => setUnsavedOpen(false)}
        onAbandon={backToList}
        saving={session.saving}
        onSave={saveForm}
      />
    </div>
  );
}
