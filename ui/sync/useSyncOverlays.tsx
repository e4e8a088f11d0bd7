import type React from 'react';
import { useCallback, useState } from 'react';
import { resolveConflictInStore, type ConflictChoice } from '../core/store/conflictResolution';
import type { LocalStore } from '../core/store/database';
import type { Conflict } from '../core/store/syncCompare';
import type { Structure } from '../core/structure';
import { BackupDialog, type BackupRequest } from './BackupDialog';
import { ConflictDialog } from './ConflictDialog';

/**
 * Settles a conflict that came from the local network, for a secondary device that holds a
 * session; resolves with the message to tell, if any.
 */
export type WifiConflictResolver = (conflict: Conflict, choice: ConflictChoice) => Promise<string | void>;

/** What screens may ask of the shell's backup and sync overlays. */
export interface SyncShellApi {
  /**
   * Appends conflicts to the waiting list; `report` tells the outcome of each choice (the team
   * message line of the screen that imported them).
   */
  addConflicts: (conflicts: readonly Conflict[], report?: (message: string) => void) => void;
  openBackupDialog: (request: BackupRequest) => void;
}

interface Waiting {
  conflict: Conflict;
  report?: (message: string) => void;
}

interface Options {
  store: LocalStore;
  structure: Structure;
  user: string;
  setStructure: (structure: Structure) => void;
  recount: () => void;
  /** Given on a secondary device with a session: `wifi` conflicts are then settled through it. */
  resolveWifi?: WifiConflictResolver;
}

export interface SyncOverlays {
  api: SyncShellApi;
  backupDialogOpen: boolean;
  closeBackupDialog: () => void;
  conflictsWaiting: boolean;
  clearConflicts: () => void;
  overlays: React.ReactNode;
}

/**
 * The shell's part of backups and sync: the backup dialog and the conflict waiting list, held in
 * memory for as long as the frame is shown (a lock or a reload drops them).
 */
export function useSyncOverlays(options: Options): SyncOverlays {
  const [backup, setBackup] = useState<BackupRequest>();
  const [waiting, setWaiting] = useState<readonly Waiting[]>([]);
  const { store, user, recount, resolveWifi } = options;

  const addConflicts = useCallback((conflicts: readonly Conflict[], report?: (message: string) => void) => {
    if (conflicts.length === 0) return;
    setWaiting((list) => [...list, ...conflicts.map((conflict) => ({ conflict, report }))]);
  }, []);
  const clearConflicts = useCallback(() => setWaiting([]), []);
  const closeBackupDialog = useCallback(() => setBackup(undefined), []);

  const choose = async (conflict: Conflict, choice: ConflictChoice) => {
    const entry = waiting[0];
    let message: string | void;
    if (conflict.source === 'wifi' && resolveWifi) {
      message = await resolveWifi(conflict, choice);
    } else {
      await resolveConflictInStore(store, conflict, choice, user || 'proprietaire');
      recount();
      message =
        `Conflit résolu sur ${conflict.id.slice(0, 10)} (` +
        `${choice === 'local' ? 'version locale conservée' : 'version distante appliquée'}).`;
    }
    setWaiting((list) => (list[0]?.conflict === conflict ? list.slice(1) : list));
    if (message) entry?.report?.(message);
  };

  const conflicts = waiting.map((w) => w.conflict);
  const overlays = (
    <>
      {conflicts.length > 0 && (
        <ConflictDialog conflicts={conflicts} onChoose={choose} onPostpone={clearConflicts} />
      )}
      {backup && (
        <BackupDialog
          request={backup}
          store={store}
          structure={options.structure}
          user={user}
          setStructure={options.setStructure}
          recount={recount}
          onClose={closeBackupDialog}
        />
      )}
    </>
  );

  return {
    api: { addConflicts, openBackupDialog: setBackup },
    backupDialogOpen: backup !== undefined,
    closeBackupDialog,
    conflictsWaiting: conflicts.length > 0,
    clearConflicts,
    overlays,
  };
}
