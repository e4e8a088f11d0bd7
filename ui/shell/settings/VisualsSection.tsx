import type React from 'react';
import { useState } from 'react';
import type { Structure } from '../../core/structure';
import { useShell } from '../shellContext';
import { importImage } from './images';
import { SAVE_FAILED } from './saveFailure';

type ImageField = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
type Flag = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

interface VisualRow {
  image: ImageField;
  flag: Flag;
  importLabel: string;
  checkLabel: string;
  maxWidth: number;
  testId: string;
}

const ROWS: readonly VisualRow[] = [
  {
    image: 'logoDataUrl',
    flag: 'afficherLogo',
    importLabel: 'Importer mon logo',
    checkLabel: 'Afficher mon logo sur les PDF',
    maxWidth: 80,
    testId: 'logo',
  },
  {
    image: 'signatureDataUrl',
    flag: 'apposerSignature',
    importLabel: 'Importer ma signature',
    checkLabel: 'Apposer ma signature',
    maxWidth: 80,
    testId: 'signature',
  },
  {
    image: 'cachetDataUrl',
    flag: 'apposerCachet',
    importLabel: 'Importer mon cachet',
    checkLabel: 'Apposer mon cachet',
    maxWidth: 44,
    testId: 'cachet',
  },
];

/** Logo, signature and stamp printed on the documents. */
export function VisualsSection({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const { structure, saveStructure } = useShell();
  const [saving, setSaving] = useState(false);
  const save = (next: Structure, message?: string) => {
    setSaving(true);
    return saveStructure(next, message)
      .then(
        (shown) => shown !== undefined && onMessage(shown),
        () => onMessage(SAVE_FAILED),
      )
      .finally(() => setSaving(false));
  };

  const choose = async (row: VisualRow, input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied so that choosing the same file again still triggers a change.
    input.value = '';
    if (!file) return;
    const imported = await importImage(file);
    if (!imported.ok) {
      onMessage(imported.message);
      return;
    }
    await save(
      { ...structure, [row.image]: imported.url, [row.flag]: true },
      'Visuel importé et activé pour vos documents A4.',
    );
  };

  return (
    <section className="talvek-carte">
      <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
      {ROWS.map((row) => (
        <div className="talvek-visuel" key={row.image}>
          <label className="talvek-bouton talvek-import">
            {row.importLabel}
            <input
              type="file"
              accept="image/png,image/jpeg,image/webp"
              data-testid={`import-${row.testId}`}
              disabled={saving}
              onChange={(e) => void choose(row, e.currentTarget)}
            />
          </label>
          <span className="talvek-apercu-visuel" style={{ maxWidth: row.maxWidth }}>
            {structure[row.image] && (
              <img src={structure[row.image]} alt={row.checkLabel} style={{ maxWidth: row.maxWidth }} />
            )}
          </span>
          <label className="talvek-case">
            <input
              type="checkbox"
              data-testid={`case-${row.testId}`}
              checked={structure[row.flag]}
              disabled={saving}
              onChange={(e) => void save({ ...structure, [row.flag]: e.target.checked })}
            />
            {row.checkLabel}
          </label>
        </div>
      ))}
      <div className="talvek-actions">
        <button
          type="button"
          className="talvek-bouton"
          disabled={saving}
          onClick={() =>
            void save(
              { ...structure, apposerSignature: false, apposerCachet: false },
              'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.',
            )
          }
        >
          Retour au manuscrit
        </button>
      </div>
    </section>
  );
}
