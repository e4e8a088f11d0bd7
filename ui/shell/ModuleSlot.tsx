import type React from 'react';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { exportCsv, importCsv } from '../documents/csvTransfer';
import { saveModuleDocument, printModuleDocument } from '../documents/moduleDocumentActions';
import { recordSummary, shareOnWhatsapp, SUMMARY_SHARED } from '../documents/whatsapp';
import { ModuleScreen } from '../workspace/ModuleScreen';
import type { RecordChannel } from '../workspace/recordChannel';
import type { WorkspaceDocumentRequest } from '../workspace/screenContract';
import { moduleDocument } from './openDocument';
import { useShell } from './shellContext';
import { useOpenDocument } from './viewerContext';

interface ModuleSlotProps {
  module: ModuleDefinition;
}

/** The register of one module inside the frame, with the frame's rights, memory, guard and documents. */
export function ModuleSlot({ module }: ModuleSlotProps): React.JSX.Element {
  const shell = useShell();
  const openDocument = useOpenDocument();
  const { structure } = shell;

  const onOpenDocument = async (request: WorkspaceDocumentRequest): Promise<string | undefined> => {
    const opened = moduleDocument(request, structure);
    if (request.action === 'apercu') {
      openDocument(opened);
      return undefined;
    }
    const description = opened.describe(request.orientation);
    if (request.action === 'imprimer') return printModuleDocument(description);
    return saveModuleDocument(description, request.genre, module.id, false);
  };

  const onImportCsv = async (
    target: ModuleDefinition,
    file: File,
    canal: RecordChannel,
    onProgress: (text: string) => void,
  ): Promise<string> => {
    const result = await importCsv(target, file, {
      peutEcrire: shell.permissions.peutEcrire,
      save: async (values: RecordValues) => (await canal.save(target.table, values)).ok,
      ...(canal.saveMany
        ? {
            saveBatch: (list: RecordValues[]) =>
              canal.saveMany?.(target.table, list) ?? Promise.resolve({ ok: false }),
          }
        : {}),
      // One message every 50 lines keeps a long import from re-rendering the screen per line.
      onProgress: (done, total) => {
        if (done % 50 === 0 || done === total)
          onProgress(`Import CSV en cours : ${done} / ${total} ligne(s)…`);
      },
    });
    shell.recount();
    return result.message;
  };

  return (
    <ModuleScreen
      key={module.id}
      moduleId={module.id}
      store={shell.store}
      utilisateur={shell.account.identifiant}
      droits={shell.permissions}
      devise={structure.devise}
      structure={structure}
      memoire={shell.moduleContexts}
      tablesExternes={shell.remote?.tables}
      onMutationExterne={shell.remote?.mutate}
      modeFormation={shell.training}
      formationDisponible
      onEntrainerFormulaire={() => {
        // The new record's input stays in its draft; the register reopens on its training list.
        shell.setFormDirty(false);
        shell.setTraining(true);
      }}
      onDirtyChange={shell.setFormDirty}
      onVueChange={(vue) => shell.setSubView(vue)}
      onDonneesModifiees={shell.recount}
      onOpenDocument={onOpenDocument}
      onExportCsv={async (target, records) => (await exportCsv(target, records)).message}
      onImportCsv={onImportCsv}
      onWhatsApp={async (target, record) => {
        await shareOnWhatsapp(recordSummary(target, record, structure));
        return SUMMARY_SHARED;
      }}
    />
  );
}
