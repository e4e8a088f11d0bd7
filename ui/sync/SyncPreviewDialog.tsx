import type React from 'react';
import { Fragment, useState } from 'react';
import type { StepReporter } from './backupFlow';
import { moduleName } from './conflictView';
import { afterPaint } from './paint';
import type { SyncPreview } from './syncFlow';
import { deletionWarning, packageOrigin, PREVIEW_COLUMNS, previewTotals } from './syncPreviewView';
import { useBackProtocol } from '../workspace/useBackProtocol';
import { ModalActions } from '../kit/ModalActions';
import { ModalFrame } from '../kit/ModalFrame';
import { useSingleRun } from '../kit/useSingleRun';
import './sync.css';

export const APPLY_FAILED =
  "L'import du paquet a échoué : rien n'a été modifié. Vous pouvez réessayer ou annuler.";

interface Props {
  preview: SyncPreview;
  /** Merges the package; resolves with a sentence when it failed (nothing was then written). */
  onApply: (step: StepReporter) => Promise<string | undefined>;
  /** "Annuler", Escape or back: nothing is written. */
  onCancel: () => void;
}

/** The sheet between choosing a sync package and merging it: what it would do to each module. */
export function SyncPreviewDialog({ preview, onApply, onCancel }: Props): React.JSX.Element {
  const { busy: running, isRunning, run } = useSingleRun();
  const busy = running !== undefined;
  const [error, setError] = useState('');
  const [step, setStep] = useState('');

  const cancel = () => {
    if (!isRunning()) onCancel();
  };
  // While the merge runs, back neither closes the sheet nor leaves the screen.
  useBackProtocol(() => {
    cancel();
    return true;
  });

  const apply = () =>
    run('application', async () => {
      setError('');
      try {
        const failure = await onApply(async (text) => {
          setStep(text);
          await afterPaint();
        });
        if (failure) setError(failure);
      } catch (thrown) {
        console.error('Paquet de synchronisation non appliqué :', thrown);
        setError(APPLY_FAILED);
      } finally {
        setStep('');
      }
    });

  const origin = packageOrigin(preview.parsed);
  const totals = previewTotals(preview.rows);
  const warnings = preview.rows.some((row) => deletionWarning(row) !== undefined);
  const nothing = PREVIEW_COLUMNS.every(({ key }) => totals[key] === 0);

  return (
    <ModalFrame
      label="Aperçu du paquet de synchronisation"
      testId="apercu-paquet-sync"
      describedBy="apercu-paquet-consigne"
      className="talvek-carte talvek-sync-feuille apercu"
      backdropClassName="talvek-modale-voile talvek-sync-voile talvek-no-print"
      onEscape={cancel}
      busy={busy}
    >
      <h2>Aperçu du paquet de synchronisation</h2>
      {origin && <p className="talvek-sync-origine">{origin}</p>}
      <p id="apercu-paquet-consigne">
        {nothing
          ? "Ce paquet ne change aucune fiche de cet appareil. Rien n'a encore été modifié."
          : "Rien n'a encore été modifié. Voici ce que ce paquet fera dans chaque module :"}
      </p>
      <table className="talvek-sync-table talvek-sync-apercu" data-testid="table-apercu-paquet">
        <thead>
          <tr>
            <th scope="col">Module</th>
            {PREVIEW_COLUMNS.map(({ key, label }) => (
              <th key={key} scope="col">
                {label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {preview.rows.map((row) => {
            const warning = deletionWarning(row);
            return (
              <Fragment key={row.table}>
                <tr
                  className={warning ? 'alerte' : undefined}
                  data-table={row.table}
                  data-testid="ligne-apercu-paquet"
                >
                  <th scope="row">{moduleName(row.table)}</th>
                  {PREVIEW_COLUMNS.map(({ key, label }) => (
                    <td
                      key={key}
                      data-label={label}
                      data-cle={key}
                      className={row[key] === 0 ? 'zero' : undefined}
                    >
                      {row[key]}
                    </td>
                  ))}
                </tr>
                {warning && (
                  <tr className="alerte-texte" data-table={row.table}>
                    <td colSpan={PREVIEW_COLUMNS.length + 1} data-testid="alerte-suppressions">
                      {warning}
                    </td>
                  </tr>
                )}
              </Fragment>
            );
          })}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row">Total</th>
            {PREVIEW_COLUMNS.map(({ key, label }) => (
              <td key={key} data-label={label}>
                {totals[key]}
              </td>
            ))}
          </tr>
        </tfoot>
      </table>
      {totals.conflits > 0 && (
        <p className="talvek-sync-note">
          Les conflits ne modifient rien : chacun vous sera présenté pour choisir la version à conserver.
        </p>
      )}
      {error && (
        <p className="talvek-error" role="alert" data-testid="erreur-apercu-paquet">
          {error}
        </p>
      )}
      {busy && step && (
        <p className="talvek-sync-etape" role="status" data-testid="etape-apercu-paquet">
          {step}
        </p>
      )}
      <ModalActions>
        <button
          type="button"
          className="talvek-bouton"
          data-testid="btn-annuler-paquet"
          disabled={busy}
          data-autofocus={warnings ? '' : undefined}
          onClick={cancel}
        >
          Annuler
        </button>
        <button
          type="button"
          className="talvek-bouton talvek-primaire"
          data-testid="btn-appliquer-paquet"
          disabled={busy}
          aria-busy={busy}
          data-autofocus={warnings ? undefined : ''}
          onClick={() => void apply()}
        >
          Appliquer
        </button>
      </ModalActions>
    </ModalFrame>
  );
}
