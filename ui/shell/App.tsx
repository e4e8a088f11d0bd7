import type React from 'react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { open, type LocalStore } from '../core/store/database';
import { putEntryJournaled } from '../core/store/entries';
import { STRUCTURE_KEY, type Structure } from '../core/structure';
import type { Compte } from './accounts';
import type { DocumentHandler } from './documents';
import { shellDocumentActions, type OpenDocument } from './openDocument';
import { ViewerContext } from './viewerContext';
import { ViewerLayer } from './ViewerLayer';
import { MAIN_LIMIT_MS, watchInactivity, type ActivityClock } from './inactivity';
import { memoryOfContexts } from '../workspace/screenContract';
import type { NavState } from './navigation';
import { OwnerWizard } from './OwnerWizard';
import { PinLockScreen } from './PinLockScreen';
import { PreSignInHeader } from './PreSignInHeader';
import {
  clearSession,
  countRecords,
  createOwner,
  LOCK_REASONS,
  markSession,
  startUp,
  type StartState,
} from './session';
import { Shell } from './Shell';
import { deviceStorage, windowSessionStorage } from './storage';
import { applyTheme, useDisplayPreferences, useKeyboardClass, usePhoneLayout } from './useDisplay';
import { useHistoryGuard } from './useHistoryGuard';
import { readTheme } from './preferences';

export const DEFAULT_SAVE_MESSAGE = 'Identité et préférences documentaires enregistrées.';

interface AppProps {
  /** Previews and prints the shell's A4 documents, once the documents side is plugged in. */
  documents?: DocumentHandler;
  /** Reads the current time in milliseconds (the inactivity watch); tests may replace it. */
  now?: () => number;
}

type Phase = { kind: 'chargement' } | { kind: 'echec' } | { kind: 'pret'; store: LocalStore };

const FIRST_NAV: NavState = { ecran: 'accueil', moduleId: CATALOGUE[0]?.id ?? '', history: [] };

/** Root of the interface: runs start-up once, then shows exactly one face. */
export function App({ documents, now = Date.now }: AppProps): React.JSX.Element {
  const [phase, setPhase] = useState<Phase>({ kind: 'chargement' });
  const [state, setState] = useState<StartState>();
  const [nav, setNav] = useState<NavState>(FIRST_NAV);
  const [journalResult, setJournalResult] = useState('');
  const [moduleContexts, setModuleContexts] = useState(memoryOfContexts);
  const [viewing, setViewing] = useState<OpenDocument | null>(null);
  const activity = useRef<ActivityClock>({ last: 0 });
  // Raised at every lock: what was asked before it (a document being prepared) is dropped.
  const lockCount = useRef(0);
  const savingStructure = useRef(false);
  const phone = usePhoneLayout();
  useKeyboardClass();
  useHistoryGuard();

  useEffect(() => {
    applyTheme(readTheme(deviceStorage()));
    let cancelled = false;
    activity.current.last = now();
    (async () => {
      const store = await open();
      const first = await startUp(store, windowSessionStorage());
      if (cancelled) {
        store.db.close();
        return;
      }
      setState(first);
      setPhase({ kind: 'pret', store });
    })().catch((error: unknown) => {
      console.error('Démarrage impossible :', error);
      if (!cancelled) setPhase({ kind: 'echec' });
    });
    return () => {
      cancelled = true;
    };
    // Start-up runs once per page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const account = state?.current;
  const locked = state?.locked ?? false;
  const display = useDisplayPreferences(locked ? undefined : account?.id, phone, locked);

  const store = phase.kind === 'pret' ? phase.store : undefined;
  const recount = useCallback(() => {
    if (!store) return;
    countRecords(store).then(
      (counts) => setState((s) => (s ? { ...s, counts } : s)),
      // Storage failures while counting leave the previous counts.
      () => undefined,
    );
  }, [store]);

  const lockWith = useCallback((reason: string) => {
    clearSession(windowSessionStorage());
    // What the signed-in person had open goes with the lock: the next one starts with nothing.
    lockCount.current += 1;
    setViewing(null);
    setModuleContexts(memoryOfContexts());
    setState((s) => (s ? { ...s, locked: true, lockReason: reason } : s));
  }, []);

  // The watch acts only while someone is signed in and the device is unlocked.
  const watching = account !== undefined && !locked;
  useEffect(() => {
    if (!watching) return;
    return watchInactivity({
      limitMs: MAIN_LIMIT_MS,
      activity: activity.current,
      now,
      inputs: window,
      page: document,
      onExpire: (why) => lockWith(LOCK_REASONS[why]),
    });
  }, [watching, now, lockWith]);

  if (phase.kind === 'chargement') {
    return (
      <div id="chargement" data-testid="chargement">
        Chargement de TALVEK Ombrel Pro...
      </div>
    );
  }
  if (phase.kind === 'echec' || !state || !store) {
    return (
      <div className="talvek-echec-demarrage" role="alert" data-testid="echec-demarrage">
        Les données locales de cet appareil n&apos;ont pas pu être ouvertes. Rechargez la page (touche F5)
        pour réessayer ; si le problème persiste, redémarrez l&apos;application.
      </div>
    );
  }

  if (!account) {
    const finish = async (identifiant: string, pin: string, structure: Structure) => {
      const owner = await createOwner(store, identifiant, pin, structure, windowSessionStorage());
      activity.current.last = now();
      setNav(FIRST_NAV);
      setState((s) =>
        s ? { ...s, accounts: [owner], current: owner, locked: false, lockReason: '', structure } : s,
      );
      recount();
    };
    return (
      <>
        <PreSignInHeader />
        <OwnerWizard onCreate={finish} />
      </>
    );
  }

  if (locked) {
    const unlocked = (chosen: Compte) => {
      markSession(windowSessionStorage(), chosen);
      activity.current.last = now();
      setState((s) => (s ? { ...s, current: chosen, locked: false, lockReason: '' } : s));
      setNav((n) => ({ ...n, ecran: 'accueil' }));
      recount();
    };
    return (
      <>
        <PreSignInHeader />
        <PinLockScreen accounts={state.accounts} reason={state.lockReason} onUnlocked={unlocked} />
      </>
    );
  }

  // The identity and its journal entry are one write; the shell takes the new identity only once
  // it is stored, and a save asked while one runs is ignored (undefined).
  const saveStructure = async (structure: Structure, message = DEFAULT_SAVE_MESSAGE) => {
    if (savingStructure.current) return undefined;
    savingStructure.current = true;
    try {
      await putEntryJournaled(store, 'parametres', STRUCTURE_KEY, structure, {
        utilisateur: account.identifiant || 'proprietaire',
        action: 'MAJ_PARAMETRES',
        cible: 'structure',
        details: structure.nomOrganisme,
      });
    } finally {
      savingStructure.current = false;
    }
    setState((s) => (s ? { ...s, structure } : s));
    return message;
  };

  const sources = { store, structure: state.structure, accounts: state.accounts };
  const actions = () =>
    shellDocumentActions(
      () => sources,
      setViewing,
      () => lockCount.current,
    );
  const shellDocuments: DocumentHandler = documents ?? {
    preview: (request) => actions().preview(request),
    print: (request) => actions().print(request),
  };

  return (
    <ViewerContext.Provider value={setViewing}>
      <Shell
        store={store}
        account={account}
        structure={state.structure}
        setStructure={(structure) => setState((s) => (s ? { ...s, structure } : s))}
        saveStructure={saveStructure}
        counts={state.counts}
        recount={recount}
        nav={nav}
        setNav={setNav}
        phone={phone}
        display={display}
        journalResult={journalResult}
        setJournalResult={setJournalResult}
        documents={shellDocuments}
        moduleContexts={moduleContexts}
        onLock={() => {
          applyTheme(display.theme, account.id);
          lockWith(LOCK_REASONS.manuel);
        }}
      />
      {viewing && (
        <ViewerLayer
          key={viewing.shareName('portrait')}
          document={viewing}
          onClose={() => setViewing(null)}
        />
      )}
    </ViewerContext.Provider>
  );
}
