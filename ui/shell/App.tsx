import type React from 'react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { open, type LocalStore } from '../core/store/database';
import { putEntryJournaled } from '../core/store/entries';
import { readStructure, STRUCTURE_KEY, type Structure } from '../core/structure';
import type { Compte } from '../core/accounts';
import type { DocumentHandler } from '../documents/documentRequests';
import type { OpenDocument } from '../documents/documentRequests';
import { shellDocumentActions } from './openDocument';
import { ViewerContext } from './viewerContext';
import { ViewerLayer } from './ViewerLayer';
import { MAIN_LIMIT_MS, watchInactivity, type ActivityClock } from './inactivity';
import { memoryOfContexts } from '../workspace/screenContract';
import type { NavState } from './navigation';
import { OwnerWizard } from './OwnerWizard';
import { PinLockScreen } from './PinLockScreen';
import { pinFailuresInStore } from './pinWait';
import { PreSignInHeader } from './PreSignInHeader';
import {
  clearSession,
  countRecords,
  sameCounts,
  createOwner,
  LOCK_REASONS,
  markSession,
  readAccounts,
  startUp,
  type StartState,
} from './session';
import { Shell } from './Shell';
import { deviceStorage, windowSessionStorage } from '../core/storage';
import { applyTheme, useDisplayPreferences, useKeyboardClass, usePhoneLayout } from './useDisplay';
import { useHistoryGuard } from './useHistoryGuard';
import { readTheme } from './preferences';
import { detectSecondary, pageInputs } from '../lan/detection';
import { readStatus } from '../lan/hostLan';
import { SecondaryApi } from '../lan/secondaryApi';
import { countTables, SecondarySession, SIGN_OUT_MESSAGES } from '../lan/secondarySession';
import { TeamBanner } from '../lan/TeamBanner';
import { TeamSignIn } from '../lan/TeamSignIn';
import { useMainLan, useSecondaryPolling, useSecondaryState } from '../lan/useLan';
import { SECONDARY_LIMIT_MS } from './inactivity';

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
  const [secondary, setSecondary] = useState<SecondarySession>();
  const team = useSecondaryState(secondary);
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
      const detection = await detectSecondary(pageInputs());
      const store = await open();
      if (detection.estSecondaire) {
        // A collaborator's browser: the registers live on the main device; only a session resumes.
        const session = new SecondarySession(detection, {
          api: new SecondaryApi(),
          session: windowSessionStorage(),
          device: deviceStorage(),
        });
        await session.resume();
        if (cancelled) return store.db.close();
        setSecondary(session);
        setState(await startUp(store, undefined, async () => readStatus(undefined)));
        setPhase({ kind: 'pret', store });
        return;
      }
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

  const account = secondary ? team?.compte : state?.current;
  const locked = secondary ? false : (state?.locked ?? false);
  const display = useDisplayPreferences(locked ? undefined : account?.id, phone, locked);

  const store = phase.kind === 'pret' ? phase.store : undefined;
  const recount = useCallback(() => {
    if (!store || secondary) return;
    countRecords(store).then(
      // The same counts leave the state as it is: a change to a record re-renders nothing here.
      (counts) => setState((s) => (s && !sameCounts(s.counts, counts) ? { ...s, counts } : s)),
      // Storage failures while counting leave the previous counts.
      () => undefined,
    );
  }, [store, secondary]);

  // Accounts change on the team screen (and through the network): the shell's copy, the current
  // account's rights and the lock screen's choices follow the store.
  const reloadAccounts = useCallback(async (): Promise<Compte[]> => {
    if (!store) return [];
    const accounts = await readAccounts(store);
    setState((s) => {
      if (!s) return s;
      const current = s.current && (accounts.find((a) => a.id === s.current?.id) ?? s.current);
      return { ...s, accounts, current };
    });
    return accounts;
  }, [store]);

  const lockWith = useCallback(
    (reason: string) => {
      clearSession(windowSessionStorage());
      // What the signed-in person had open goes with the lock: the next one starts with nothing.
      lockCount.current += 1;
      setViewing(null);
      setModuleContexts(memoryOfContexts());
      setState((s) => (s ? { ...s, locked: true, lockReason: reason } : s));
      reloadAccounts().catch(() => undefined);
    },
    [reloadAccounts],
  );

  const stateRef = useRef(state);
  useEffect(() => {
    stateRef.current = state;
  }, [state]);
  const lan = useMainLan({
    store,
    enabled: secondary === undefined,
    initial: state ? readStatus(state.lan) : undefined,
    fallback: () => ({
      structure: stateRef.current?.structure ?? readStructure(undefined),
      invitations: stateRef.current?.invitations ?? [],
    }),
    user: () => stateRef.current?.current?.identifiant || 'proprietaire',
    onAccounts: () => void reloadAccounts().catch(() => undefined),
    onInvitations: (invitations) => setState((s) => (s ? { ...s, invitations } : s)),
    recount,
  });
  const lanControl = lan.control;
  // Local writes reach the collaborators at once rather than at the next period.
  const changed = useCallback(() => {
    recount();
    void lanControl?.pullAndPublish();
  }, [recount, lanControl]);
  useSecondaryPolling(secondary, team?.compte !== undefined);

  // The watch acts only while someone is signed in and the device is unlocked.
  const watching = account !== undefined && !locked;
  const token = team?.token;
  useEffect(() => {
    if (!watching) return;
    return watchInactivity({
      limitMs: secondary ? SECONDARY_LIMIT_MS : MAIN_LIMIT_MS,
      activity: activity.current,
      now,
      inputs: window,
      page: document,
      onExpire: (why) =>
        secondary ? void secondary.signOut(SIGN_OUT_MESSAGES[why]) : lockWith(LOCK_REASONS[why]),
    });
  }, [watching, now, lockWith, secondary, token]);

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

  if (secondary && team && !account) {
    return (
      <>
        <PreSignInHeader />
        <TeamSignIn
          api={new SecondaryApi()}
          structureNom={team.detection.structure_nom}
          inviteParam={team.detection.inviteParam}
          message={team.message}
          queue={team.queue}
          onConnected={(answer) => {
            if (!secondary.connected(answer)) return;
            activity.current.last = now();
            setNav(FIRST_NAV);
          }}
        />
      </>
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
      reloadAccounts().catch(() => undefined);
    };
    return (
      <>
        <PreSignInHeader />
        <PinLockScreen
          accounts={state.accounts}
          readAccounts={() => readAccounts(store)}
          reason={state.lockReason}
          onUnlocked={unlocked}
          failures={pinFailuresInStore(store)}
          now={now}
        />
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
    void lanControl?.pullAndPublish();
    return message;
  };

  const structure = team ? team.structure : state.structure;
  const sources = {
    store,
    structure,
    accounts: state.accounts,
    secondaryTables: team?.tables,
  };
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
      {secondary && team && (
        <TeamBanner
          state={team}
          onSync={() => secondary.tick()}
          onSignOut={() => void secondary.signOut(SIGN_OUT_MESSAGES.manuel)}
        />
      )}
      <Shell
        store={store}
        account={account}
        structure={structure}
        setStructure={(structure) => setState((s) => (s ? { ...s, structure } : s))}
        saveStructure={saveStructure}
        counts={team ? countTables(team.tables) : state.counts}
        recount={changed}
        secondary={
          secondary && team
            ? {
                tables: team.tables,
                mutate: secondary.mutate,
                online: team.online,
                conflicts: team.conflicts,
                takeConflicts: secondary.takeConflicts,
                settle: secondary.settle,
              }
            : undefined
        }
        lan={
          lanControl && lan.status
            ? {
                control: lanControl,
                status: lan.status,
                conflicts: lan.conflicts,
                takeConflicts: lan.takeConflicts,
              }
            : undefined
        }
        nav={nav}
        setNav={setNav}
        phone={phone}
        display={display}
        journalResult={journalResult}
        setJournalResult={setJournalResult}
        documents={shellDocuments}
        moduleContexts={moduleContexts}
        reloadAccounts={reloadAccounts}
        onLock={() => {
          applyTheme(display.theme, account.id);
          if (secondary) void secondary.signOut(SIGN_OUT_MESSAGES.manuel);
          else lockWith(LOCK_REASONS.manuel);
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
