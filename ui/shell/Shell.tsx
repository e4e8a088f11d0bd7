import type React from 'react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import { permissionsOf, type Compte } from '../core/accounts';
import { AppHeader } from './AppHeader';
import { runBackChain } from './backChain';
import { BottomBar } from './BottomBar';
import { ContextBar } from './ContextBar';
import { ErrorBoundary } from './ErrorBoundary';
import type { DocumentHandler } from '../documents/documentRequests';
import { MenuPanel } from './MenuPanel';
import type { ModuleContextMemory } from '../workspace/screenContract';
import { modulesPanel, plusPanel, type MenuAction, type MenuContext } from './menus';
import { backState, openModuleState, openScreenState, type NavState } from './navigation';
import type { FormDisplay, Theme } from './preferences';
import { mayOpen, screenEntry, type ScreenKey } from './screens';
import { ScreenView } from './ScreenView';
import type { RecordCounts } from './session';
import { BACK_REQUEST_EVENT, useBackEvent } from '../kit/backEvents';
import { ShellContext, type LanOffer, type SecondaryOffer, type ShellApi } from './shellContext';
import { SideRail } from './SideRail';
import { TrainingBanner } from '../training/TrainingBanner';
import { UnsavedDialog } from './UnsavedDialog';
import { useSyncOverlays } from '../sync/useSyncOverlays';
import { useUpdateNotices } from '../updates/useUpdateNotices';
import {
  findMarked,
  focusElement,
  focusHeading,
  markFocus,
  screenHeading,
  untilFocused,
  type FocusMark,
} from '../kit/focus';
import { SkipLink } from '../kit/SkipLink';

/** The element the skip link leads to. */
const CONTENT_ID = 'contenu-principal';

/** A history entry's key: the screen, and for a register its module. */
function screenKey(nav: Pick<NavState, 'ecran' | 'moduleId'>): string {
  return nav.ecran === 'module' ? `module:${nav.moduleId}` : nav.ecran;
}

interface ShellProps {
  store: LocalStore;
  account: Compte;
  structure: Structure;
  setStructure: (structure: Structure) => void;
  saveStructure: (structure: Structure, message?: string) => Promise<string | undefined>;
  counts: RecordCounts;
  recount: () => void;
  nav: NavState;
  setNav: React.Dispatch<React.SetStateAction<NavState>>;
  phone: boolean;
  display: {
    theme: Theme;
    toggleTheme: () => void;
    formDisplay: FormDisplay;
    setFormDisplay: (values: FormDisplay) => void;
  };
  journalResult: string;
  setJournalResult: (text: string) => void;
  documents?: DocumentHandler;
  moduleContexts: ModuleContextMemory;
  reloadAccounts: () => Promise<Compte[]>;
  onLock: () => void;
  /** On a secondary device: the shared registers and the way writes reach the main device. */
  secondary?: SecondaryOffer;
  /** On the main device with the host: the local-network sharing control. */
  lan?: LanOffer;
}

type Panel = 'modules' | 'plus' | undefined;

/**
 * The working shell. A rendering fault anywhere in the frame shows a sentence and a way back to the
 * dashboard instead of an empty window.
 */
export function Shell(props: ShellProps): React.JSX.Element {
  const { setNav } = props;
  return (
    <ErrorBoundary onHome={() => setNav((n) => ({ ...n, ecran: 'accueil', history: [] }))}>
      <ShellFrame {...props} />
    </ErrorBoundary>
  );
}

/** The frame around one screen at a time, its menus, bars and back chain. */
function ShellFrame(props: ShellProps): React.JSX.Element {
  const { account, nav, setNav, recount, phone, display } = props;
  const secondary = props.secondary !== undefined;
  const permissions = permissionsOf(account.role);
  const [panel, setPanel] = useState<Panel>();
  const [formDirty, setFormDirty] = useState(false);
  const [subView, setSubView] = useState('liste');
  const [pending, setPending] = useState<(() => void) | undefined>();
  const [folded, setFolded] = useState(false);
  const sync = useSyncOverlays({
    store: props.store,
    structure: props.structure,
    user: account.identifiant,
    setStructure: props.setStructure,
    recount,
    resolveWifi: props.secondary?.settle,
  });
  // Conflicts met by a collaborator's device wait in the same dialog as those of sync packages.
  const remote = props.secondary;
  const addConflicts = sync.api.addConflicts;
  useEffect(() => {
    if (remote && remote.conflicts.length > 0) addConflicts(remote.takeConflicts());
  }, [remote, addConflicts]);
  // And so do collaborators' changes the main device pulled over a newer version of its own.
  const shared = props.lan;
  useEffect(() => {
    if (shared?.takeConflicts && shared.conflicts?.length) addConflicts(shared.takeConflicts());
  }, [shared, addConflicts]);
  const [training, setTraining] = useState(false);
  const updateNotices = useUpdateNotices(!secondary);

  // Focus on a change of screen: the new screen's heading (read once by a screen reader); going
  // back, the control that had the focus when that screen was left.
  const leftFocus = useRef(new Map<string, FocusMark | null>());
  const returningTo = useRef<string | null>(null);
  const mainRef = useRef<HTMLElement>(null);
  const shownKey = screenKey(nav);
  const noteLeaving = () => leftFocus.current.set(shownKey, markFocus());
  useEffect(() => {
    const mark = returningTo.current === shownKey ? leftFocus.current.get(shownKey) : undefined;
    returningTo.current = null;
    let frames = 0;
    return untilFocused(() => {
      frames += 1;
      // The control comes back with its screen's content, which may take a few frames.
      if (mark && frames < 30) return focusElement(findMarked(mark));
      return focusHeading(screenHeading(mainRef.current ?? document));
    });
  }, [shownKey]);

  /** Runs a navigation unless a module form holds unsaved input, in which case it asks first. */
  const guarded = (action: () => void) => {
    if (nav.ecran === 'module' && formDirty) {
      setPanel(undefined);
      setPending(() => action);
      return;
    }
    action();
  };

  const arrive = () => {
    setFormDirty(false);
    setSubView('liste');
    setPanel(undefined);
    window.scrollTo(0, 0);
  };

  const openScreen = (ecran: ScreenKey, reset = false) => {
    if (!mayOpen(ecran, permissions, secondary)) return;
    guarded(() => {
      noteLeaving();
      setNav((n) => openScreenState(n, ecran, reset));
      arrive();
      if (ecran === 'accueil') recount();
    });
  };

  const openModule = (moduleId: string) => {
    guarded(() => {
      noteLeaving();
      setNav((n) => openModuleState(n, moduleId));
      arrive();
    });
  };

  const pop = useCallback(() => {
    const previous = backState(nav, (ecran) => mayOpen(ecran, permissions, secondary));
    if (!previous) return;
    returningTo.current = screenKey(previous);
    setNav(previous);
    if (previous.ecran === 'accueil') recount();
  }, [nav, setNav, recount, permissions, secondary]);

  const goBack = useCallback(() => {
    runBackChain({
      target: window,
      present: (selector) => document.querySelector(selector) !== null,
      unsavedDialogOpen: pending !== undefined,
      closeUnsavedDialog: () => setPending(undefined),
      backupDialogOpen: sync.backupDialogOpen,
      closeBackupDialog: sync.closeBackupDialog,
      conflictsWaiting: sync.conflictsWaiting,
      clearConflicts: sync.clearConflicts,
      panelOpen: panel !== undefined,
      closePanels: () => setPanel(undefined),
      pop,
    });
  }, [
    pending,
    panel,
    pop,
    sync.backupDialogOpen,
    sync.closeBackupDialog,
    sync.conflictsWaiting,
    sync.clearConflicts,
  ]);

  useBackEvent(BACK_REQUEST_EVENT, () => {
    goBack();
    return false;
  });

  const lock = () => {
    setPanel(undefined);
    props.onLock();
  };

  const act = (action: MenuAction) => {
    if (action.kind === 'screen') openScreen(action.ecran, action.reset);
    else if (action.kind === 'module') openModule(action.id);
    else if (action.kind === 'theme') {
      display.toggleTheme();
      setPanel(undefined);
    } else lock();
  };

  const api: ShellApi = {
    store: props.store,
    account,
    permissions,
    secondary,
    structure: props.structure,
    setStructure: props.setStructure,
    saveStructure: props.saveStructure,
    counts: props.counts,
    recount,
    openScreen,
    openModule,
    goBack,
    phone,
    theme: display.theme,
    toggleTheme: display.toggleTheme,
    formDisplay: display.formDisplay,
    setFormDisplay: display.setFormDisplay,
    journalResult: props.journalResult,
    setJournalResult: props.setJournalResult,
    documents: props.documents,
    setFormDirty,
    setSubView,
    moduleContexts: props.moduleContexts,
    reloadAccounts: props.reloadAccounts,
    remote: props.secondary,
    lan: props.lan,
    ...sync.api,
    training,
    setTraining,
    practise: (moduleId) => {
      setTraining(true);
      openModule(moduleId);
    },
    updateNotices,
  };

  const entry = screenEntry(nav.ecran);
  const menu: MenuContext = {
    permissions,
    secondary,
    theme: display.theme,
    reminderDue: updateNotices.reminderDue,
  };
  const bottomBarShown = entry.afficherBarreInferieure && (nav.ecran !== 'module' || subView === 'liste');

  return (
    <ShellContext.Provider value={api}>
      <div className={`talvek-shell${bottomBarShown ? ' avec-barre-bas' : ''}`}>
        <SkipLink target={CONTENT_ID} />
        {training && (
          <TrainingBanner
            // Leaving closes an open form: an edit in progress asks first, like any navigation.
            onLeave={() =>
              guarded(() => {
                setTraining(false);
                setFormDirty(false);
                setSubView('liste');
              })
            }
          />
        )}
        <AppHeader
          ecran={nav.ecran}
          account={account}
          permissions={permissions}
          theme={display.theme}
          folded={folded}
          onBack={goBack}
          onModules={() => setPanel((p) => (p === 'modules' ? undefined : 'modules'))}
          onFold={() => setFolded((f) => !f)}
          onTheme={display.toggleTheme}
          onSettings={() => openScreen('parametres')}
          onLock={lock}
        />
        {entry.afficherBarreContextuelle && (
          <ContextBar
            title={entry.titreDefaut}
            homeButton={entry.afficherBoutonAccueil}
            onBack={goBack}
            onHome={() => openScreen('accueil', true)}
          />
        )}
        <div className="talvek-corps">
          <SideRail context={menu} nav={nav} folded={folded} onAction={act} />
          <main
            ref={mainRef}
            id={CONTENT_ID}
            tabIndex={-1}
            className="talvek-principal"
            data-ecran={nav.ecran}
          >
            <ErrorBoundary
              onHome={() => openScreen('accueil', true)}
              resetKey={`${nav.ecran}:${nav.moduleId}`}
            >
              <ScreenView nav={nav} />
            </ErrorBoundary>
          </main>
        </div>
        {bottomBarShown && (
          <BottomBar
            nav={nav}
            plusOpen={panel === 'plus'}
            onModule={openModule}
            onPlus={() => setPanel((p) => (p === 'plus' ? undefined : 'plus'))}
          />
        )}
        {panel === 'modules' && (
          <MenuPanel
            id="modules"
            title="Modules"
            sections={modulesPanel(menu)}
            onAction={act}
            onClose={() => setPanel(undefined)}
            reminderDue={updateNotices.reminderDue}
          />
        )}
        {panel === 'plus' && (
          <MenuPanel
            id="plus"
            title="Plus"
            sections={plusPanel(menu)}
            onAction={act}
            onClose={() => setPanel(undefined)}
            reminderDue={updateNotices.reminderDue}
          />
        )}
        {pending && (
          <UnsavedDialog
            onStay={() => setPending(undefined)}
            onLeave={() => {
              const action = pending;
              setPending(undefined);
              setFormDirty(false);
              action();
            }}
          />
        )}
        {sync.overlays}
      </div>
    </ShellContext.Provider>
  );
}
