import type React from 'react';
import { useEffect, useRef, useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { readJournal, verifyJournal, type JournalEntry } from '../core/store/journal';
import type { ShellDocumentRequest } from '../documents/documentRequests';
import { Icon } from '../kit/icons/Icon';
import { useShell } from './shellContext';

export const LISTED_ENTRIES = 80;
const COPIED_MS = 1800;

/** The verification result as the screen words it. */
export function verificationText(check: { intact: boolean; total: number; anomalieIndex?: number }): string {
  return check.intact
    ? `Chaîne SHA-256 intacte (${check.total} entrées).`
    : `Anomalie détectée à l'index ${check.anomalieIndex ?? 0}.`;
}

/** The audit journal: the latest entries, their fingerprints and the whole-chain check. */
export function JournalScreen(): React.JSX.Element {
  const { store, journalResult, setJournalResult, documents } = useShell();
  const [entries, setEntries] = useState<JournalEntry[]>([]);
  const [error, setError] = useState('');
  const [verifying, setVerifying] = useState(false);
  const [documentBusy, setDocumentBusy] = useState(false);
  const [documentStatus, setDocumentStatus] = useState('');
  const [copied, setCopied] = useState<string>();
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => {
    let live = true;
    readJournal(store, LISTED_ENTRIES).then(
      (list) => live && setEntries(list),
      () => live && setError("Le journal d'audit n'a pas pu être lu sur cet appareil."),
    );
    return () => {
      live = false;
      clearTimeout(timer.current);
    };
  }, [store]);

  const verify = async () => {
    setVerifying(true);
    setError('');
    try {
      setJournalResult(verificationText(await verifyJournal(store)));
    } catch {
      setError("La vérification n'a pas pu lire le journal d'audit.");
    } finally {
      setVerifying(false);
    }
  };

  const copy = (entry: JournalEntry) => {
    // Without a clipboard the marker still shows: the button answered the press.
    navigator.clipboard?.writeText(entry.hash_courant).catch(() => undefined);
    clearTimeout(timer.current);
    setCopied(entry.id);
    timer.current = setTimeout(() => setCopied(undefined), COPIED_MS);
  };

  const request: ShellDocumentRequest = {
    genre: 'journal',
    nomBaseFichier: `Journal-Audit-SHA256-${APPLICATION.codeCourt.toLowerCase()}`,
    orientation: 'landscape',
    sousTitre: journalResult,
  };
  const noDocument = entries.length === 0 || !documents || documentBusy;

  const runDocument = async (action: 'preview' | 'print') => {
    if (!documents || documentBusy) return;
    setDocumentBusy(true);
    setError('');
    setDocumentStatus('');
    try {
      const outcome = await documents[action](request);
      if (outcome.ok) setDocumentStatus(outcome.message);
      else setError(outcome.message);
    } finally {
      setDocumentBusy(false);
    }
  };

  return (
    <section className="talvek-carte talvek-journal" data-testid="ecran-journal">
      <h2 className="talvek-titre-journal talvek-une-ligne">Journal d&apos;audit SHA-256</h2>
      <div className="talvek-actions">
        <button
          type="button"
          className="talvek-bouton"
          data-testid="btn-pdf-journal"
          disabled={noDocument}
          onClick={() => void runDocument('preview')}
        >
          <Icon name="document" size={18} />
          Aperçu &amp; PDF A4
        </button>
        <button
          type="button"
          className="talvek-bouton"
          data-testid="btn-imprimer-journal"
          disabled={noDocument}
          onClick={() => void runDocument('print')}
        >
          <Icon name="imprimer" size={18} />
          Imprimer
        </button>
        <button
          type="button"
          className="talvek-bouton talvek-primaire"
          data-testid="btn-verifier-journal"
          disabled={verifying}
          onClick={verify}
        >
          <Icon name="journal" size={18} />
          Vérifier l&apos;intégrité SHA-256
        </button>
      </div>
      <div role="status" aria-live="polite">
        {journalResult && (
          <p className="talvek-info" data-testid="resultat-journal">
            {journalResult}
          </p>
        )}
        {documentStatus && <p className="talvek-info">{documentStatus}</p>}
      </div>
      {error && (
        <p className="talvek-error" role="alert">
          {error}
        </p>
      )}
      <div className="talvek-tableau-defile">
        <table className="talvek-tableau">
          <thead>
            <tr>
              <th>Horodatage UTC</th>
              <th>Utilisateur</th>
              <th>Action</th>
              <th>Cible</th>
              <th className="centre">Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {entries.map((e) => (
              <tr key={e.id} data-testid="ligne-journal">
                <td className="sans-retour">{String(e.horodatage).replace('T', ' ').slice(0, 19)}</td>
                <td>{e.utilisateur}</td>
                <td>{e.action}</td>
                <td className="talvek-cible">{e.cible}</td>
                <td className="centre">
                  <button
                    type="button"
                    className="talvek-empreinte"
                    data-testid="btn-copier-hash-journal"
                    title={`Copier l'empreinte intégrale : ${e.hash_courant}`}
                    onClick={() => copy(e)}
                  >
                    <code>{String(e.hash_courant).slice(0, 10)}</code>
                    {copied === e.id ? <span>Copié</span> : <Icon name="copier" size={16} />}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
