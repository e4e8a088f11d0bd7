import type React from 'react';
import { useEffect, useState } from 'react';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import { saveFile } from '../documents/saveFile';
import { StoreError } from '../core/store/errors';
import { BackupError, passphraseLongEnough } from './backupFile';
import { EXPORT_FAILED, exportBackup, restoreBackup, restoreFailureText } from './backupFlow';
import { afterPaint } from './paint';
import { ModalActions } from '../kit/ModalActions';
import { ModalFrame } from '../kit/ModalFrame';
import { useSingleRun } from '../kit/useSingleRun';
import './sync.css';

/** What the settings screen asks of the backup dialog. */
export interface BackupRequest {
  mode: 'export' | 'import';
  /** The chosen file, read slice by slice by the restore (import only). */
  file?: Blob;
  /** Called once the dialog is gone, whatever its outcome (the file's input lets the file go). */
  onClosed?: () => void;
  /** Where the outcome is told (the settings message box). */
  report: (message: string) => void;
}

interface Props {
  request: BackupRequest;
  store: LocalStore;
  structure: Structure;
  user: string;
  /** Replaces the shell's identity after a restore that carried one. */
  setStructure: (structure: Structure) => void;
  recount: () => void;
  onClose: () => void;
}

/** Our own failures carry a French sentence; the platform's (storage, crypto) do not. */
function exportFailureText(failure: unknown): string {
  const ours = failure instanceof BackupError || failure instanceof StoreError;
  return ours && failure.message ? failure.message : EXPORT_FAILED;
}

export const SHORT_PASSPHRASE = 'La phrase secrète doit contenir au moins 6 caractères.';

/** The passphrase sheet of an encrypted backup's export or restore. */
export function BackupDialog({
  request,
  store,
  structure,
  user,
  setStructure,
  recount,
  onClose,
}: Props): React.JSX.Element {
  const [phrase, setPhrase] = useState('');
  const [error, setError] = useState('');
  const [step, setStep] = useState('');
  const { busy: running, isRunning, run } = useSingleRun();
  const busy = running !== undefined;
  const exporting = request.mode === 'export';
  const { onClosed } = request;
  useEffect(() => () => onClosed?.(), [onClosed]);

  const report = async (text: string) => {
    setStep(text);
    await afterPaint();
  };

  const submit = async () => {
    if (isRunning()) return;
    if (!passphraseLongEnough(phrase)) {
      setError(SHORT_PASSPHRASE);
      return;
    }
    await run(request.mode, async () => {
      setError('');
      try {
        if (exporting) {
          const outcome = await exportBackup({
            store,
            structure,
            passphrase: phrase,
            save: saveFile,
            step: report,
          });
          onClose();
          request.report(outcome.message);
        } else {
          const outcome = await restoreBackup({
            store,
            file: request.file ?? new Blob([]),
            passphrase: phrase,
            user: user || 'proprietaire',
            step: report,
          });
          if (outcome.structure) setStructure(outcome.structure);
          recount();
          onClose();
          request.report(outcome.message);
        }
      } catch (failure) {
        setError(exporting ? exportFailureText(failure) : restoreFailureText(failure));
      } finally {
        setStep('');
      }
    });
  };

  return (
    <ModalFrame
      label="Sauvegarde chiffrée AES-256-GCM"
      testId="modal-sauvegarde"
      className="talvek-carte talvek-sync-feuille sauvegarde"
      backdropClassName="talvek-modale-voile talvek-sync-voile talvek-no-print"
      onEscape={onClose}
      busy={busy}
    >
      <form
        className="talvek-sync-formulaire"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <h2>{exporting ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée'}</h2>
        <p>
          Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase
          secrète.
        </p>
        <label className="talvek-champ">
          <span>Phrase secrète *</span>
          <input
            type="password"
            autoFocus
            autoComplete={exporting ? 'new-password' : 'current-password'}
            placeholder="6 caractères minimum"
            data-testid="input-phrase-sauvegarde"
            value={phrase}
            disabled={busy}
            onChange={(e) => {
              setPhrase(e.target.value);
              setError('');
            }}
          />
        </label>
        {error && (
          <p className="talvek-error" role="alert" data-testid="erreur-sauvegarde">
            {error}
          </p>
        )}
        {busy && step && (
          <p className="talvek-sync-etape" role="status" data-testid="etape-sauvegarde">
            {step}
          </p>
        )}
        <ModalActions>
          <button type="button" className="talvek-bouton" disabled={busy} onClick={onClose}>
            Annuler
          </button>
          <button
            type="submit"
            className="talvek-bouton talvek-primaire"
            data-testid="confirmer-sauvegarde"
            disabled={busy}
            aria-busy={busy}
          >
            {exporting ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
          </button>
        </ModalActions>
      </form>
    </ModalFrame>
  );
}
