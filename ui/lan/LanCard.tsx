import type React from 'react';
import { useState } from 'react';
import { roleLabel } from '../core/accounts';
import { Icon } from '../kit/icons/Icon';
import type { LanSession, LanStatus } from './hostLan';
import type { LanMessage } from './lanControl';
import './lan.css';

interface LanCardProps {
  status: LanStatus;
  /** Switches the server; resolves with the message to show. */
  onToggle: () => Promise<LanMessage | undefined>;
  onRevoke: (session: LanSession) => Promise<LanMessage>;
  /** Where messages go (the team screen's message line); the card shows them itself otherwise. */
  onMessage?: (message: string) => void;
  /** Shown under the devices (the team screen's document buttons). */
  children?: React.ReactNode;
}

const clock = (ms: number): string =>
  new Date(ms).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit' });

/** The main device's local-network card: server badge and switch, connected devices. */
export function LanCard({
  status,
  onToggle,
  onRevoke,
  onMessage,
  children,
}: LanCardProps): React.JSX.Element {
  const [busy, setBusy] = useState(false);
  const [revoking, setRevoking] = useState<string | undefined>();
  const [message, setMessage] = useState<LanMessage>();
  const say = (said: LanMessage | undefined) => {
    if (said === undefined) return;
    if (onMessage) onMessage(said.message);
    else setMessage(said);
  };

  const toggle = async () => {
    if (busy) return;
    setBusy(true);
    try {
      say(await onToggle());
    } finally {
      setBusy(false);
    }
  };
  const revoke = async (session: LanSession) => {
    if (revoking) return;
    setRevoking(session.token);
    try {
      say(await onRevoke(session));
    } finally {
      setRevoking(undefined);
    }
  };

  return (
    <section className="talvek-carte" data-testid="carte-wifi-local">
      <h2>Partage Wi-Fi local multi-appareils</h2>
      <p>
        Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent
        via leur navigateur ou QR Code sur le même réseau Wi-Fi.
      </p>
      <div className="talvek-actions">
        <span
          className={`talvek-badge-wifi ${status.actif ? 'actif' : 'arrete'}`}
          data-testid="badge-serveur-wifi"
        >
          {status.actif ? `Actif · ${status.url_base}` : 'Serveur Wi-Fi arrêté'}
        </span>
        <button
          type="button"
          className={`talvek-bouton ${status.actif ? 'talvek-danger' : 'talvek-primaire'}`}
          disabled={busy}
          data-testid="btn-toggle-wifi"
          onClick={toggle}
        >
          <Icon name="equipe" size={18} />
          {status.actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
        </button>
      </div>
      {status.echecs && Object.keys(status.echecs).length > 0 && (
        <p className="talvek-echecs-wifi" data-testid="echecs-connexion-wifi">
          Connexions refusées (identifiant, PIN ou mot de passe faux) :{' '}
          {Object.entries(status.echecs)
            .map(([identifiant, count]) => `${identifiant} (${count})`)
            .join(', ')}
          . Détail dans le journal.
        </p>
      )}
      {status.actif && (
        <div className="talvek-appareils-wifi" data-testid="appareils-wifi">
          <h3>Appareils secondaires connectés ({status.sessions.length})</h3>
          {status.sessions.length === 0 ? (
            <p>
              Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui
              son QR Code ou son lien d&apos;invitation (15 min).
            </p>
          ) : (
            <table>
              <thead>
                <tr>
                  <th>Collaborateur</th>
                  <th>Rôle</th>
                  <th>Appareil</th>
                  <th className="centre">Dernière activité</th>
                  <th className="centre">Action</th>
                </tr>
              </thead>
              <tbody>
                {status.sessions.map((s) => (
                  <tr key={s.token} data-testid="ligne-appareil-wifi">
                    <td>{`${s.nom_complet} (${s.identifiant})`}</td>
                    <td>{roleLabel(s.role)}</td>
                    <td>{s.device_label}</td>
                    <td className="centre">{clock(s.derniere_activite_ms)}</td>
                    <td className="centre">
                      <button
                        type="button"
                        className="talvek-bouton talvek-danger"
                        disabled={revoking !== undefined}
                        data-testid="btn-revoquer-appareil-wifi"
                        onClick={() => revoke(s)}
                      >
                        Révoquer cet appareil
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
      {children}
      {!onMessage && message && (
        <p
          className={message.ok ? 'talvek-info' : 'talvek-error'}
          role={message.ok ? 'status' : 'alert'}
          data-testid="message-wifi-local"
        >
          {message.message}
        </p>
      )}
    </section>
  );
}
