import type React from 'react';
import '../../sync/sync.css';
import { useShell } from '../shellContext';

/** The settings' two backup controls: export opens the passphrase sheet, the file choice restores. */
export function BackupButtons({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const shell = useShell();

  const choose = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    if (!file) return;
    // The restore reads the file slice by slice, so a file of hundreds of megabytes never sits
    // whole in memory as one text. The input keeps it until the dialog is gone: in the window, a
    // file whose input was emptied may never finish reading. Emptied then, so that choosing the
    // same file again is a new choice.
    shell.openBackupDialog({
      mode: 'import',
      file,
      report: onMessage,
      onClosed: () => {
        input.value = '';
      },
    });
  };

  return (
    <>
      <button
        type="button"
        className="talvek-bouton"
        data-testid="btn-exporter-sauvegarde"
        onClick={() => shell.openBackupDialog({ mode: 'export', report: onMessage })}
      >
        Exporter sauvegarde AES-256-GCM
      </button>
      <label className="talvek-bouton talvek-sync-fichier" data-testid="label-restaurer-sauvegarde">
        Restaurer sauvegarde
        <input
          type="file"
          accept="application/json,.json"
          data-testid="input-restaurer-sauvegarde"
          onChange={(e) => choose(e.currentTarget)}
        />
      </label>
    </>
  );
}
