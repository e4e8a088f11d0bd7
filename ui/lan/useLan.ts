/** React bindings of the local-network pieces: the secondary session's state and both timers. */
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { hostBridgePresent } from '../core/bridge';
import type { RecordValues } from '../core/catalogue/types';
import type { LocalStore } from '../core/store/database';
import { readWaitingConflicts } from '../core/store/pulledBatch';
import type { Conflict } from '../core/store/syncCompare';
import { bridgeHostLan, type LanStatus } from './hostLan';
import { LanControl, PULL_PERIOD_MS } from './lanControl';
import { POLL_MS, type SecondarySession, type SecondaryState } from './secondarySession';
import { SnapshotBuilder, type SnapshotFallback } from './snapshot';

const never = () => () => undefined;
const nothing = () => undefined;

/** The secondary session's state, re-rendering on every change; undefined on a main device. */
export function useSecondaryState(session: SecondarySession | undefined): SecondaryState | undefined {
  return useSyncExternalStore(session?.subscribe ?? never, session?.getState ?? nothing);
}

/** Every four seconds while signed in: replay the offline queue, or read a fresh snapshot. */
export function useSecondaryPolling(session: SecondarySession | undefined, signedIn: boolean): void {
  useEffect(() => {
    if (!session || !signedIn) return;
    const id = setInterval(() => void session.tick(), POLL_MS);
    return () => clearInterval(id);
  }, [session, signedIn]);
}

export interface MainLanInputs {
  store: LocalStore | undefined;
  /** False on a secondary device: it never runs a server. */
  enabled: boolean;
  initial: LanStatus | undefined;
  fallback: () => SnapshotFallback;
  user: () => string;
  onAccounts: (comptes: RecordValues[]) => void;
  onInvitations: (invitations: unknown[]) => void;
  recount: () => void;
}

/** What the main device's sharing offers the shell. */
export interface MainLan {
  control?: LanControl;
  status?: LanStatus;
  /** Collaborators' changes pulled over a newer version held here, waiting for the dialog. */
  conflicts: readonly Conflict[];
  /** Hands the waiting conflicts over (to the conflict dialog) and forgets them. */
  takeConflicts: () => Conflict[];
}

/** The main device's sharing control, its status, and the pull-and-publish period while it runs. */
export function useMainLan(inputs: MainLanInputs): MainLan {
  const latest = useRef(inputs);
  useEffect(() => {
    latest.current = inputs;
  });
  const [status, setStatus] = useState<LanStatus>();
  const [control, setControl] = useState<LanControl>();
  const [conflicts, setConflicts] = useState<readonly Conflict[]>([]);
  const waiting = useRef<Conflict[]>([]);
  const { store, enabled, initial } = inputs;

  useEffect(() => {
    if (!store || !enabled || !initial) return;
    const made = new LanControl(
      {
        store,
        host: bridgeHostLan,
        bridge: hostBridgePresent(),
        snapshot: new SnapshotBuilder(store, () => latest.current.fallback()),
        user: () => latest.current.user(),
        onStatus: setStatus,
        onAccounts: (c) => latest.current.onAccounts(c),
        onInvitations: (i) => latest.current.onInvitations(i),
        recount: () => latest.current.recount(),
        onConflicts: (c) => {
          waiting.current = [...waiting.current, ...c];
          setConflicts(waiting.current);
        },
      },
      initial,
    );
    setControl(made);
    setStatus(initial);
    // Collaborators' changes left undecided before (postponed, or the window closed) come back.
    readWaitingConflicts(store)
      .then((waitingBefore) => {
        if (waitingBefore.length === 0) return;
        waiting.current = [...waitingBefore, ...waiting.current];
        setConflicts(waiting.current);
      })
      .catch(() => undefined);
    // One control per store, built from the status the start-up read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, enabled]);

  const running = status?.actif === true;
  useEffect(() => {
    if (!control || !running) return;
    const id = setInterval(() => void control.pullAndPublish(), PULL_PERIOD_MS);
    return () => clearInterval(id);
  }, [control, running]);

  const takeConflicts = useCallback((): Conflict[] => {
    const taken = waiting.current;
    waiting.current = [];
    setConflicts([]);
    return taken;
  }, []);

  return { control, status, conflicts, takeConflicts };
}
