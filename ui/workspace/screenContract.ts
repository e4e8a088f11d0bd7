/**
 * What the shell hands the module screen and what the screen hands back: rights, callbacks,
 * document requests and the per-module memory of the list's view state.
 */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import type { AlignmentProfile } from '../documents/alignmentProfiles';
import type { Orientation } from '../documents/orientationPrefs';
import type { SortDirection } from './listView';
import type { Mutation, MutationOutcome, RecordChannel } from './recordChannel';

export type ModuleView = 'liste' | 'formulaire' | 'fiche';

/** What an action handed to the shell answers: nothing, or a sentence for the message area. */
export type ActionOutcome = void | string | undefined | Promise<string | undefined | void>;

/** The two rights of the signed-in role that the module screen checks. */
export interface WorkspaceRights {
  peutEcrire: boolean;
  peutSupprimer: boolean;
}

/** A document the screen asks the viewer (or the printer) for. */
export interface WorkspaceDocumentRequest {
  genre: 'liste' | 'fiche' | 'vierge';
  /** Preview in the viewer, direct print, or a PDF saved at once (phone list button). */
  action: 'apercu' | 'imprimer' | 'pdf';
  titre: string;
  module: ModuleDefinition;
  /** The records the document covers, in displayed order (empty for a blank form). */
  enregistrements: RecordValues[];
  orientation: Orientation;
  profilAlignement: AlignmentProfile;
  devise: string;
  structure?: Structure;
  /** Remembers an orientation chosen in the viewer for this document kind. */
  changerOrientation: (orientation: Orientation) => void;
}

/** The list's state remembered per module while the application runs. */
export interface ModuleContext {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: SortDirection;
  scrollY: number;
  /**
   * The first record visible at the top of the list and how far below the window's top its row
   * stood (CSS pixels): the list comes back to that record, whatever the rows' heights.
   */
  premiereFiche?: { id: string; ecart: number };
}

export interface ModuleContextMemory {
  read(moduleId: string): ModuleContext | undefined;
  write(moduleId: string, context: ModuleContext): void;
}

/** An in-memory module context memory, for screens mounted without the shell's. */
export function memoryOfContexts(): ModuleContextMemory {
  const contexts = new Map<string, ModuleContext>();
  return {
    read: (id) => {
      const found = contexts.get(id);
      return found ? { ...found } : undefined;
    },
    write: (id, context) => void contexts.set(id, { ...context }),
  };
}

export interface ModuleScreenProps {
  moduleId: string;
  /** The local store; needed on the main device and in training mode. */
  store?: LocalStore;
  /** Identifier of the signed-in user, recorded as the author of writes. */
  utilisateur: string;
  droits: WorkspaceRights;
  devise?: string;
  structure?: Structure;
  modeFormation?: boolean;
  /** The shell offers training: shows "S'entraîner sur ce formulaire" on new-record forms. */
  formationDisponible?: boolean;
  /** Secondary device: the latest snapshot's records keyed by store name. */
  tablesExternes?: Readonly<Record<string, readonly RecordValues[]>>;
  /** Secondary device: sends one mutation to the main device. */
  onMutationExterne?: (mutation: Mutation) => Promise<MutationOutcome>;
  /** Replaces the channel the screen would build from the inputs above. */
  canal?: RecordChannel;
  memoire?: ModuleContextMemory;
  onDirtyChange?: (dirty: boolean) => void;
  onVueChange?: (vue: ModuleView, titre: string) => void;
  onEntrainerFormulaire?: (moduleId: string) => void;
  onDonneesModifiees?: () => void;
  /** The callbacks below may answer the sentence to show in the screen's message area. */
  onOpenDocument?: (request: WorkspaceDocumentRequest) => ActionOutcome;
  onExportCsv?: (module: ModuleDefinition, records: RecordValues[]) => ActionOutcome;
  /**
   * CSV import of a chosen file through the same channel; `onProgress` shows how far a long
   * import is. Resolves to the message to show.
   */
  onImportCsv?: (
    module: ModuleDefinition,
    file: File,
    canal: RecordChannel,
    onProgress: (text: string) => void,
  ) => Promise<string>;
  onWhatsApp?: (module: ModuleDefinition, record: RecordValues) => ActionOutcome;
}
