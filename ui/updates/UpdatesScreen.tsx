import type React from 'react';
import { useState } from 'react';
import { hostBridgePresent, invoke } from '../core/bridge';
import { APPLICATION } from '../core/catalogue/application';
import { saveFile } from '../documents/saveFile';
import type { LocalStore } from '../core/store/database';
import { deviceStorage, readKey } from '../core/storage';
import { ChangeLogCard } from './ChangeLogCard';
import { checkForUpdates, type CheckOutcome, type HostFetch } from './checkUpdates';
import { GUARANTEE } from './changeLog';
import { dayMonthYear, megabytesText } from './format';
import { installUpdate, type HostInstall, type Progress } from './installUpdate';
import { updatePlatform } from './platform';
import { LAST_CHECK_KEY } from './reminder';
import { updateSettings } from './updateSettings';
import { useSingleRun } from '../kit/useSingleRun';
import './updates.css';

type Busy = 'verification' | 'installation';

/** The update commands answer a JSON text; an answer already parsed is taken as it is. */
function jsonAnswer<T>(raw: unknown): T {
  return (typeof raw === 'string' ? JSON.parse(raw) : raw) as T;
}

function lastCheckText(): string {
  const last = Number(readKey(deviceStorage(), LAST_CHECK_KEY));
  return last > 0 ? ` · Dernière vérification : ${dayMonthYear(last)}` : ' · 100 % hors ligne par défaut';
}

function progressText(progress: Progress): string {
  let line = `${progress.pourcent} %`;
  if (progress.recusOctets !== undefined) {
    line += ` (${megabytesText(progress.recusOctets, 2)} Mo`;
    if (progress.totalOctets !== undefined) line += ` / ${megabytesText(progress.totalOctets, 2)} Mo`;
    line += ')';
  }
  return line;
}

interface UpdatesScreenProps {
  store: LocalStore;
  /** The signed-in account's identifier, for the journal. */
  user: string;
  /** Takes the update reminder dot away once a check ran. */
  clearReminder: () => void;
}

/** "Mises à jour & Nouveautés": the user's own check for a certified version, its install, the change log. */
export function UpdatesScreen({ store, user, clearReminder }: UpdatesScreenProps): React.JSX.Element {
  const current = APPLICATION.version;
  const { busy, run } = useSingleRun<Busy>();
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [offer, setOffer] = useState<CheckOutcome>();
  const [progress, setProgress] = useState<Progress>();
  const [checkedLine, setCheckedLine] = useState(lastCheckText);

  const check = () =>
    run('verification', async () => {
      setError('');
      setOffer(undefined);
      setStatus('Vérification ponctuelle auprès de TALVEK en cours…');
      try {
        const bridge = hostBridgePresent();
        const outcome = await checkForUpdates({
          settings: updateSettings(),
          versionActuelle: current,
          identifiantPaquet: APPLICATION.identifiantPaquet,
          platform: updatePlatform(bridge, navigator.userAgent),
          ...(bridge
            ? {
                hostFetch: async (url: string) =>
                  jsonAnswer<HostFetch>(await invoke('verifier_manifeste_maj_http', { url })),
              }
            : {}),
          fetch: (input, init) => fetch(input, init),
          storage: deviceStorage(),
          now: Date.now,
        });
        if (outcome.ok) {
          setStatus(outcome.message);
          if (outcome.miseAJourDisponible) setOffer(outcome);
        } else {
          setStatus('');
          setError(outcome.message);
        }
      } catch {
        setStatus('');
        setError(
          'La vérification des mises à jour a échoué. Vos données sont intactes : appuyez sur Réessayer.',
        );
      } finally {
        setCheckedLine(lastCheckText());
        clearReminder();
      }
    });

  const install = async () => {
    const manifeste = offer?.manifeste;
    if (!manifeste) return;
    await run('installation', async () => {
      setError('');
      setProgress({ pourcent: 0, etape: '' });
      try {
        const bridge = hostBridgePresent();
        const settings = updateSettings();
        const outcome = await installUpdate(
          {
            store,
            utilisateur: user,
            identifiantPaquet: APPLICATION.identifiantPaquet,
            clesVerification: settings.clesVerification,
            onProgress: setProgress,
            ...(bridge
              ? {
                  hostInstall: async (
                    url: string,
                    nomFichier: string,
                    sha256Attendu: string,
                    manifeste: string,
                  ) =>
                    jsonAnswer<HostInstall>(
                      await invoke('telecharger_et_lancer_maj_exe', {
                        url,
                        nomFichier,
                        sha256Attendu,
                        manifeste,
                      }),
                    ),
                }
              : {}),
            fetch: (input, init) => fetch(input, init),
            saveFile,
          },
          manifeste,
        );
        if (outcome.ok) setStatus(outcome.message);
        else {
          setStatus('');
          setError(outcome.message);
        }
      } catch {
        setStatus('');
        setError(
          "La mise à jour n'a pas pu être installée. Vos données sont intactes : appuyez sur Réessayer.",
        );
      } finally {
        setProgress(undefined);
      }
    });
  };

  const manifest = offer?.manifeste;
  const version = offer?.derniereVersion ?? '';
  const digest =
    typeof manifest?.sha256_binaire === 'string' ? manifest.sha256_binaire.trim().toLowerCase() : '';
  const size = typeof manifest?.size_bytes === 'number' && manifest.size_bytes > 0 ? manifest.size_bytes : 0;

  return (
    <section className="talvek-mises-a-jour" data-testid="ecran-mises-a-jour">
      <div className="talvek-carte">
        <h2 className="talvek-titre-ecran">Mises à jour & Nouveautés</h2>
        <p>
          Version installée : <strong data-testid="maj-version-actuelle">{current}</strong>
          {checkedLine}
        </p>
        <div className="talvek-actions">
          <button
            type="button"
            className="talvek-bouton talvek-primaire"
            data-testid="btn-verifier-mises-a-jour"
            disabled={busy !== undefined}
            onClick={() => void check()}
          >
            {busy === 'verification' ? 'Vérification…' : 'Vérifier les mises à jour'}
          </button>
        </div>
        <p className="talvek-info" data-testid="garantie-maj-sans-perte">
          {GUARANTEE} Aucune connexion Internet automatique n&apos;est jamais lancée sans votre accord.
        </p>
        {status && (
          <p className="talvek-message" role="status" data-testid="statut-verification-maj">
            {status}
          </p>
        )}
        {error && (
          <div className="talvek-error talvek-maj-erreur" role="alert" data-testid="erreur-maj">
            <span>{error}</span>
            <button
              type="button"
              className="talvek-bouton talvek-petit"
              data-testid="btn-reessayer-maj"
              disabled={busy !== undefined}
              onClick={() => void (offer ? install() : check())}
            >
              Réessayer
            </button>
          </div>
        )}
      </div>
      {offer && (
        <div className="talvek-carte talvek-maj-offre" data-testid="carte-maj-disponible">
          <h3>{`Nouvelle version ${version} prête à installer`}</h3>
          <p>
            {`Empreinte vérifiée : ${digest.slice(0, 16)}…`}
            {size > 0 && ` · Taille : ${megabytesText(size, 1)} Mo`}
          </p>
          <div className="talvek-actions">
            <button
              type="button"
              className="talvek-bouton talvek-primaire"
              data-testid="btn-installer-maj"
              disabled={busy !== undefined}
              onClick={() => void install()}
            >
              {busy === 'installation' ? 'Téléchargement sécurisé…' : `Télécharger et installer v${version}`}
            </button>
          </div>
          {busy === 'installation' && progress && (
            <div className="talvek-maj-progression" data-testid="barre-progression-maj">
              <span>{progress.etape}</span>
              <progress max={100} value={progress.pourcent} />
              <span>{progressText(progress)}</span>
            </div>
          )}
        </div>
      )}
      <ChangeLogCard running={current} />
    </section>
  );
}
