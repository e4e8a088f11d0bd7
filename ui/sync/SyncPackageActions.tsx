import type React from 'react';
import { useState } from 'react';
import { saveFile } from '../documents/saveFile';
import type { Compte } from '../core/accounts';
import type { LocalStore } from '../core/store/database';
import { afterPaint } from './paint';
import type { StepReporter } from './backupFlow';
import {
  applySyncPackage,
  deviceLabel,
  exportSyncPackage,
  readSyncFile,
  SYNC_IMPORT_CANCELLED,
  type SyncPreview,
} from './syncFlow';
import { APPLY_FAILED, SyncPreviewDialog } from './SyncPreviewDialog';
import type { SyncShellApi } from './useSyncOverlays';
import { useSingleRun } from '../kit/useSingleRun';
import './sync.css';

interface Props {
  store: LocalStore;
  /** The signed-in account: the package's device label and the journal's user. */
  account: Compte;
  /** Reads the register counts again after an import. */
  recount: () => void;
  /** Hands an import's conflicts to the shell's waiting list. */
  addConflicts: SyncShellApi['addConflicts'];
  /** The team message line of the screen that shows the buttons. */
  onMessage: (message: string) => void;
}

/**
 * The two sync package controls: export this installation's registers, and import the other
 * installation's package: read and counted first, merged only on "Appliquer" in the preview (its
 * conflicts then go to the shell's waiting list).
 */
export function SyncPackageActions({
  store,
  account,
  recount,
  addConflicts,
  onMessage,
}: Props): React.JSX.Element {
  const { busy, run: runOnce } = useSingleRun<'export' | 'import'>();
  const [step, setStep] = useState('');
  const [preview, setPreview] = useState<SyncPreview>();

  const run = (kind: 'export' | 'import', work: () => Promise<void>) =>
    runOnce(kind, async () => {
      try {
        await work();
      } finally {
        setStep('');
      }
    });

  const exportPackage = () =>
    run('export', async () => {
      setStep('Préparation du paquet…');
      await afterPaint();
      try {
        onMessage(
          await exportSyncPackage({
            store: store,
            device: deviceLabel(account.id),
            save: saveFile,
          }),
        );
      } catch {
        onMessage(
          "Le paquet de synchronisation n'a pas pu être préparé : les données locales n'ont pas pu être lues.",
        );
      }
    });

  const importPackage = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied at once, so that choosing the same file again is a new choice.
    input.value = '';
    if (!file) return;
    void run('import', async () => {
      const read = await readSyncFile({
        store: store,
        file,
        step: async (text) => {
          setStep(text);
          await afterPaint();
        },
      });
      if (read.ok) setPreview(read.preview);
      else onMessage(read.message);
    });
  };

  const applyPackage = async (parsed: unknown, step: StepReporter): Promise<string | undefined> => {
    const outcome = await applySyncPackage({
      store: store,
      parsed,
      user: account.identifiant || 'proprietaire',
      step,
    });
    onMessage(outcome.message);
    if (!outcome.ok) return APPLY_FAILED;
    setPreview(undefined);
    recount();
    addConflicts(outcome.conflicts, onMessage);
    return undefined;
  };

  const cancelPackage = () => {
    setPreview(undefined);
    onMessage(SYNC_IMPORT_CANCELLED);
  };

  return (
    <div className="talvek-actions talvek-sync-actions">
      <button
        type="button"
        className="talvek-bouton"
        data-testid="btn-exporter-paquet-sync"
        disabled={busy !== undefined}
        aria-busy={busy === 'export'}
        onClick={() => void exportPackage()}
      >
        Exporter paquet sync (.json)
      </button>
      <label
        className={`talvek-bouton talvek-sync-fichier${busy ? ' occupe' : ''}`}
        data-testid="label-importer-paquet-sync"
        aria-busy={busy === 'import'}
      >
        Importer paquet sync (.json)
        <input
          type="file"
          accept="application/json"
          data-testid="input-importer-paquet-sync"
          disabled={busy !== undefined}
          onChange={(e) => importPackage(e.currentTarget)}
        />
      </label>
      {preview && (
        <SyncPreviewDialog
          preview={preview}
          onApply={(step) => applyPackage(preview.parsed, step)}
          onCancel={cancelPackage}
        />
      )}
      {busy && step && (
        <p className="talvek-sync-etape talvek-pleine-largeur" role="status" data-testid="etape-paquet-sync">
          {step}
        </p>
      )}
    </div>
  );
}
