/** What the working shell offers the screens inside its frame. */
import { createContext, useContext } from 'react';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import type { Compte, Permissions } from '../core/accounts';
import type { DocumentHandler } from '../documents/documentRequests';
import type { ModuleContextMemory } from '../workspace/screenContract';
import type { FormDisplay, Theme } from './preferences';
import type { ScreenKey } from './screens';
import type { Conflict } from '../core/store/syncCompare';
import type { SyncShellApi } from '../sync/useSyncOverlays';
import type { RecordCounts } from './session';
import type { UpdateNotices } from '../updates/useUpdateNotices';
import type { RecordValues } from '../core/catalogue/types';
import type { LanStatus } from '../lan/hostLan';
import type { LanControl } from '../lan/lanControl';
import type { WifiConflict } from '../lan/offlineQueue';
import type { Mutation, MutationOutcome } from '../workspace/recordChannel';

/** What a secondary device's screens use instead of the local store. */
export interface SecondaryOffer {
  /** The latest snapshot's records (with this device's queued changes), keyed by store name. */
  tables: Readonly<Record<string, readonly RecordValues[]>>;
  mutate: (mutation: Mutation) => Promise<MutationOutcome>;
  online: boolean;
  /** Version conflicts the main device answered, not yet handed to the conflict dialog. */
  conflicts: readonly WifiConflict[];
  takeConflicts: () => WifiConflict[];
  settle: (conflict: Omit<WifiConflict, 'source'>, choice: 'local' | 'distant') => Promise<void>;
}

/** The main device's local-network sharing, for the team screen's card. */
export interface LanOffer {
  control: LanControl;
  status: LanStatus;
  /** Collaborators' changes pulled over a newer version held here, for the conflict dialog. */
  conflicts?: readonly Conflict[];
  takeConflicts?: () => Conflict[];
}

/** `addConflicts` and `openBackupDialog` come from the backup and sync overlays. */
export interface ShellApi extends SyncShellApi {
  store: LocalStore;
  account: Compte;
  permissions: Permissions;
  secondary: boolean;
  structure: Structure;
  /** Changes the identity in the shell only (the settings form while typing). */
  setStructure: (structure: Structure) => void;
  /**
   * Stores the identity and journals it in one write; resolves with the message to show, or
   * undefined when a save was already running.
   */
  saveStructure: (structure: Structure, message?: string) => Promise<string | undefined>;
  counts: RecordCounts;
  recount: () => void;
  openScreen: (ecran: ScreenKey, reset?: boolean) => void;
  openModule: (moduleId: string) => void;
  goBack: () => void;
  phone: boolean;
  theme: Theme;
  toggleTheme: () => void;
  formDisplay: FormDisplay;
  setFormDisplay: (values: FormDisplay) => void;
  /** Last journal verification result; kept for the page's life. */
  journalResult: string;
  setJournalResult: (text: string) => void;
  documents?: DocumentHandler;
  /** The module screen reports whether its form holds unsaved input. */
  setFormDirty: (dirty: boolean) => void;
  /** The module screen reports its sub-view (`liste`, `formulaire`, `fiche`, …). */
  setSubView: (subView: string) => void;
  /** Each register's last search, filter, sort and scroll, for the page's life. */
  moduleContexts: ModuleContextMemory;
  /** Reads the accounts from the store into the shell (lock screen, rights, documents). */
  reloadAccounts: () => Promise<Compte[]>;
  remote?: SecondaryOffer;
  lan?: LanOffer;
  /** Training mode: registers show and write the training records only. */
  training: boolean;
  setTraining: (on: boolean) => void;
  /** Switches training mode on and opens the module. */
  practise: (moduleId: string) => void;
  /** The update reminder dot and the welcome card of a newly installed version. */
  updateNotices: UpdateNotices;
}

export const ShellContext = createContext<ShellApi | undefined>(undefined);

/** The shell's offer; only screens rendered inside the working shell may call it. */
export function useShell(): ShellApi {
  const api = useContext(ShellContext);
  if (!api) throw new Error('useShell is only available inside the working shell.');
  return api;
}
