/**
 * Documents and CSV from the module screen: what it asks the shell for (viewer, print, export,
 * import, WhatsApp), with the orientations remembered per document kind. An import runs once at
 * a time and keeps the control disabled until it ends.
 */
import { useState } from 'react';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { useSingleRun } from '../kit/useSingleRun';
import type { AlignmentProfile } from '../documents/alignmentProfiles';
import {
  readOrientations,
  setOrientation,
  type DocumentKind,
  type Orientation,
} from '../documents/orientationPrefs';
import type { RecordChannel } from './recordChannel';
import type { ActionOutcome, ModuleScreenProps, WorkspaceDocumentRequest } from './screenContract';

export function useModuleActions(options: {
  props: ModuleScreenProps;
  module: ModuleDefinition;
  channel: RecordChannel | undefined;
  devise: string;
  profil: AlignmentProfile;
  say: (text: string) => void;
  /** After an import that may have written records. */
  onImported: () => Promise<void>;
}) {
  const { props, module, channel, devise, say } = options;
  const [orientations, setOrientations] = useState(() => readOrientations());
  const imports = useSingleRun<'import'>();

  const changeOrientation = (kind: DocumentKind, o: Orientation) => setOrientations(setOrientation(kind, o));

  // Actions run by the shell (documents, CSV, WhatsApp) may answer a sentence for the message area.
  const showOutcome = async (outcome: ActionOutcome) => {
    const text = await outcome;
    if (typeof text === 'string' && text !== '') say(text);
  };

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
      profilAlignement: options.profil,
      devise,
      changerOrientation: (o) => changeOrientation(genre, o),
    };
    if (props.structure) request.structure = props.structure;
    void showOutcome(props.onOpenDocument?.(request));
  };

  const importCsv = async (file: File) => {
    if (!props.droits.peutEcrire) return say('Rôle Lecteur : import CSV refusé.');
    const onImportCsv = props.onImportCsv;
    if (!onImportCsv || !channel || imports.isRunning()) return;
    await imports.run('import', async () => {
      try {
        say(await onImportCsv(module, file, channel, say));
      } catch {
        say("L'import CSV n'a pas pu aller au bout : rien n'est perdu de ce qui était déjà enregistré.");
      }
    });
    await options.onImported();
    props.onDonneesModifiees?.();
  };

  return {
    orientations,
    changeOrientation,
    showOutcome,
    requestDocument,
    importCsv,
    importing: imports.busy === 'import',
  };
}
