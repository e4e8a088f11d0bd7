/**
 * Browser-side harness of the documents: a small page that opens the A4 viewer on a module's
 * list statement, record sheet or blank form, with the module screen's CSV export and import,
 * until the shell mounts the viewer itself. Records live in memory here.
 */
import { useState } from 'react';
import type React from 'react';
import { createRoot } from 'react-dom/client';
import { moduleById } from '../../ui/core/catalogue/catalogue';
import type { RecordValues } from '../../ui/core/catalogue/types';
import { defaultStructure } from '../../ui/core/structure';
import { DocumentViewer } from '../../ui/documents/DocumentViewer';
import type { DocumentDescription, ModuleDocumentKind } from '../../ui/documents/documentDescription';
import {
  blankForm,
  listStatement,
  moduleDocumentFileName,
  recordSheet,
} from '../../ui/documents/documentKinds';
import { buildCsv } from '../../ui/documents/csv';
import { exportCsv, importCsv } from '../../ui/documents/csvTransfer';
import { saveFile } from '../../ui/documents/saveFile';
import { open as openStore, type LocalStore } from '../../ui/core/store/database';
import { upsert, upsertMany } from '../../ui/core/store/records';
import { printModuleDocument, saveModuleDocument } from '../../ui/documents/moduleDocumentActions';
import { generatePdf, preparePdfWriter } from '../../ui/documents/pdfWriter';
import { renderPrintPage } from '../../ui/documents/printPage';
import { recordSummary, shareOnWhatsapp } from '../../ui/documents/whatsapp';
import { loadProfile } from '../../ui/documents/alignmentProfiles';
import { readOrientation, setOrientation, type Orientation } from '../../ui/documents/orientationPrefs';

const MODULE = moduleById('module1');
const structure = {
  ...defaultStructure(),
  nomOrganisme: 'ONG Lumière du Pool',
  niveaux: ['Antenne de Kinkala'],
};

function sampleRecords(count: number): RecordValues[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `rec-${String(i + 1).padStart(4, '0')}-0000`,
    code_projet: `PRO-2026-${String(i + 1).padStart(4, '0')}`,
    date_demarrage: '20/11/2026',
    intitule_projet: `Projet communautaire n° ${i + 1}`,
    nom_bailleur: 'Fondation Eau Vive',
    domaine_action: 'Eau potable & Assainissement',
    zone_intervention: 'Ngabé; Ignié',
    beneficiaires_cibles: 100 + i,
    enveloppe_accordee: 1000000 + i,
    statut: 'En exécution',
    observations: 'Rapport "trimestriel" ; visite prévue.',
  }));
}

interface Shown {
  kind: ModuleDocumentKind;
}

function describe(kind: ModuleDocumentKind, records: RecordValues[]): DocumentDescription {
  const orientation = readOrientation(kind);
  if (kind === 'fiche') return recordSheet(MODULE, records[0] ?? {}, structure, orientation);
  if (kind === 'vierge') return blankForm(MODULE, structure, orientation);
  return listStatement(MODULE, records, structure, orientation, loadProfile(MODULE.id));
}

let api: {
  show: (kind: ModuleDocumentKind, count?: number) => void;
  records: () => RecordValues[];
} | null = null;

function Harness(): React.JSX.Element {
  const [records, setRecords] = useState<RecordValues[]>(() => sampleRecords(3));
  const [shown, setShown] = useState<Shown | null>(null);
  const [, setRevision] = useState(0);
  const [status, setStatus] = useState('');
  const [message, setMessage] = useState('');
  api = {
    show: (kind, count) => {
      if (count !== undefined) setRecords(sampleRecords(count));
      setStatus('');
      setShown({ kind });
    },
    records: () => records,
  };
  const description = shown ? describe(shown.kind, records) : null;
  return (
    <div>
      <button
        type="button"
        data-testid="harness-export-csv"
        onClick={() => void exportCsv(MODULE, records).then((o) => setMessage(o.message))}
      >
        CSV
      </button>
      <input
        type="file"
        accept=".csv,text/csv"
        data-testid="harness-import-csv"
        onChange={(event) => {
          const input = event.currentTarget;
          const file = input.files?.[0];
          input.value = '';
          if (!file) return;
          const imported: RecordValues[] = [];
          void importCsv(MODULE, file, {
            peutEcrire: true,
            save: async (values) => {
              imported.push({ ...values, id: `imp-${imported.length + 1}` });
              return true;
            },
            onProgress: (done, total) => setMessage(`Import CSV : ${done} / ${total} lignes…`),
          }).then((result) => {
            setRecords(imported);
            setMessage(result.message);
          });
        }}
      />
      <div data-testid="harness-message">{message}</div>
      {shown && description && (
        <DocumentViewer
          description={description}
          buildPdf={() => generatePdf(describe(shown.kind, records))}
          shareFileName={moduleDocumentFileName(shown.kind, MODULE.id, readOrientation(shown.kind))}
          operationStatus={status}
          onChangeOrientation={(o: Orientation) => {
            setOrientation(shown.kind, o);
            setRevision((r) => r + 1);
          }}
          onPrint={() => setStatus(printModuleDocument(describe(shown.kind, records)))}
          onSavePdf={async () =>
            setStatus(await saveModuleDocument(describe(shown.kind, records), shown.kind, MODULE.id, false))
          }
          onOpenExternally={async () =>
            setStatus(await saveModuleDocument(describe(shown.kind, records), shown.kind, MODULE.id, true))
          }
          {...(shown.kind === 'fiche'
            ? {
                onShare: async () =>
                  void (await shareOnWhatsapp(recordSummary(MODULE, records[0] ?? {}, structure))),
              }
            : {})}
          onClose={() => setShown(null)}
        />
      )}
    </div>
  );
}

const root = document.createElement('div');
document.body.appendChild(root);
createRoot(root).render(<Harness />);

const globals = globalThis as unknown as Record<string, unknown>;
globals.documentsHarness = {
  show: (kind: ModuleDocumentKind, count?: number) => api?.show(kind, count),
  recordCount: () => api?.records().length ?? 0,
  printPage: (kind: ModuleDocumentKind) => renderPrintPage(describe(kind, api?.records() ?? [])),
  firstRecord: () => api?.records()[0],
};

let store: Promise<LocalStore> | undefined;

/** Timings for the bench: a landscape list statement built and saved, and a CSV imported into the store. */
globals.documentsBench = {
  /** What the viewer does in the background while its pages are read. */
  async prepareWriter() {
    const start = performance.now();
    await preparePdfWriter();
    return performance.now() - start;
  },
  async listStatement(count: number) {
    const records = sampleRecords(count);
    const start = performance.now();
    const description = listStatement(MODULE, records, structure, 'landscape', loadProfile(MODULE.id));
    const base64 = await generatePdf(description);
    const outcome = await saveFile(
      moduleDocumentFileName('liste', MODULE.id, 'landscape', Date.now()),
      'application/pdf',
      base64,
    );
    return {
      ms: performance.now() - start,
      bytes: Math.floor((base64.length * 3) / 4),
      columns: description.entetes.length,
      ok: outcome.ok,
    };
  },
  async importCsv(lines: number) {
    store ??= openStore();
    const local = await store;
    const file = new Blob([buildCsv(MODULE, sampleRecords(lines))]);
    const start = performance.now();
    const result = await importCsv(MODULE, file, {
      peutEcrire: true,
      save: async (values) => Boolean(await upsert(local, MODULE.table, values, 'proprietaire')),
      saveBatch: async (list) => {
        await upsertMany(local, MODULE.table, list, 'proprietaire');
        return { ok: true };
      },
    });
    return { ms: performance.now() - start, importes: result.importes, message: result.message };
  },
};
globals.documentsHarnessReady = true;
