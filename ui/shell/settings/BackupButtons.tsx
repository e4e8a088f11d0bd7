import type React from 'react';
import { useState } from 'react';
import '../../sync/sync.css';
import { useShell } from '../shellContext';

/** The settings' two backup controls: export opens the passphrase sheet, the file choice restores. */
export function BackupButtons({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const shell = useShell();
  const [reading, setReading] = useState(false);

  const choose = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    if (!file || reading) {
      input.value = '';
      return;
    }
    setReading(true);
    try {
      // Read before the input is emptied: in the window, a file whose input was emptied may
      // never finish reading.
      const fileText = await file.text();
      shell.openBackupDialog({ mode: 'import', fileText, report: onMessage });
    } catch {
      onMessage('Le fichier de sauvegarde choisi ne peut pas être lu.');
    } finally {
      // Emptied, so that choosing the same file again is a new choice.
      input.value = '';
      setReading(false);
    }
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
      <label
        className={`talvek-bouton talvek-sync-fichier${reading ? ' occupe' : ''}`}
        data-testid="label-restaurer-sauvegarde"
        aria-busy={reading}
      >
        Restaurer sauvegarde
        <input
          type="file"
          accept="application/json,.json"
          data-testid="input-restaurer-sauvegarde"
          disabled={reading}
          onChange={(e) => void choose(e.currentTarget)}
        />
      </label>
    </>
  );
}
