import { useCallback, useEffect, useRef, useState } from 'react';
import { onRecordChanges } from '../core/store/changes';
import type { LocalStore } from '../core/store/database';
import type { Compte } from '../core/accounts';

const UNREADABLE = "La liste des comptes n'a pas pu être lue sur cet appareil.";

/**
 * The accounts as stored, read on arrival and again after every committed write to `comptes`,
 * whoever made it: a collaborator's first access comes back through the network's pull while the
 * owner looks at the table. Reading goes through the shell's `reloadAccounts`, so the shell's copy
 * (lock screen, rights) follows too.
 */
export function useTeamAccounts(
  store: LocalStore,
  reloadAccounts: () => Promise<Compte[]>,
  enabled: boolean,
  onUnreadable: (message: string) => void,
): { accounts: readonly Compte[]; refresh: () => Promise<void> } {
  const [accounts, setAccounts] = useState<readonly Compte[]>([]);
  // Reads may overlap (a burst of pulled writes); only the last one started may show its answer.
  const lastRead = useRef(0);
  const live = useRef(true);
  const reportRef = useRef(onUnreadable);
  useEffect(() => {
    reportRef.current = onUnreadable;
  });

  const read = useCallback(
    (reportFailure: boolean): Promise<void> => {
      const ticket = ++lastRead.current;
      return reloadAccounts().then(
        (list) => {
          if (live.current && ticket === lastRead.current) setAccounts(list);
        },
        () => {
          // After a stored change the list shows it at the next read; only the arrival says so.
          if (reportFailure && live.current) reportRef.current(UNREADABLE);
        },
      );
    },
    [reloadAccounts],
  );

  useEffect(() => {
    if (!enabled) return;
    live.current = true;
    void read(true);
    const stop = onRecordChanges(store, (changes) => {
      if (changes.some((c) => c.table === 'comptes')) void read(false);
    });
    return () => {
      live.current = false;
      stop();
    };
  }, [enabled, store, read]);

  const refresh = useCallback(() => read(false), [read]);
  return { accounts, refresh };
}
