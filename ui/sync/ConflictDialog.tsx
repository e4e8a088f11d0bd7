import type React from 'react';
import { useState } from 'react';
import type { ConflictChoice } from '../core/store/conflictResolution';
import type { Conflict } from '../core/store/syncCompare';
import { comparisonRows, conflictHeading, conflictVersion, moduleName } from './conflictView';
import { ModalActions } from '../kit/ModalActions';
import { ModalFrame } from '../kit/ModalFrame';
import { useSingleRun } from '../kit/useSingleRun';
import './sync.css';

interface Props {
  /** The waiting list; the dialog always shows its first conflict. */
  conflicts: readonly Conflict[];
  /** Applies a choice; resolves once written (the caller then drops the first conflict). */
  onChoose: (conflict: Conflict, choice: ConflictChoice) => Promise<void>;
  /** "Reporter": drops the whole waiting list. */
  onPostpone: () => void;
}

/** The sync conflict sheet: both versions of one record side by side, and the choice between them. */
export function ConflictDialog({ conflicts, onChoose, onPostpone }: Props): React.JSX.Element | null {
  const { busy: running, run } = useSingleRun();
  const busy = running !== undefined;
  const [error, setError] = useState('');
  const conflict = conflicts[0];
  if (!conflict) return null;

  const choose = (choice: ConflictChoice) =>
    run(choice, async () => {
      setError('');
      try {
        await onChoose(conflict, choice);
      } catch (failure) {
        console.error('Conflit non résolu :', failure);
        setError("Le choix n'a pas pu être enregistré : la fiche reste en attente de décision.");
      }
    });

  const rows = comparisonRows(conflict);
  return (
    <ModalFrame
      label="Résolution de conflit de synchronisation"
      testId="modal-conflits-sync"
      className="talvek-carte talvek-sync-feuille conflits"
      backdropClassName="talvek-modale-voile talvek-sync-voile talvek-no-print"
      onEscape={onPostpone}
      busy={busy}
    >
      <h2>{conflictHeading(conflicts.length)}</h2>
      <p>
        {`Module : ${moduleName(conflict.table)} · Fiche ${conflict.id.slice(0, 12)} · `}
        <span className={`talvek-sync-badge ${conflict.source}`} data-testid="badge-conflit">
          {conflict.source === 'wifi' ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)'}
        </span>
      </p>
      <p>
        Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et
        choisissez la version à conserver : aucune donnée n&apos;est écrasée silencieusement.
      </p>
      <table className="talvek-sync-table" data-testid="table-conflit">
        <thead>
          <tr>
            <th>Champ</th>
            <th>{`Ma version locale (v${conflictVersion(conflict.local)})`}</th>
            <th>{`Version distante / Maître (v${conflictVersion(conflict.distant)})`}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key} className={row.differs ? 'difference' : undefined} data-champ={row.key}>
              <td>{row.label}</td>
              <td>{row.local}</td>
              <td>{row.distant}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {error && (
        <p className="talvek-error" role="alert">
          {error}
        </p>
      )}
      <ModalActions>
        <button type="button" className="talvek-bouton" disabled={busy} onClick={onPostpone}>
          Reporter
        </button>
        <button
          type="button"
          className="talvek-bouton"
          data-testid="conflit-prendre-distant"
          disabled={busy}
          onClick={() => void choose('distant')}
        >
          Prendre la version distante
        </button>
        <button
          type="button"
          className="talvek-bouton talvek-primaire"
          data-testid="conflit-garder-local"
          disabled={busy}
          onClick={() => void choose('local')}
        >
          Garder ma version locale
        </button>
      </ModalActions>
    </ModalFrame>
  );
}
