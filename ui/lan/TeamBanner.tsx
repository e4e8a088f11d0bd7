import type React from 'react';
import { useState } from 'react';
import { roleLabel } from '../core/accounts';
import type { SecondaryState } from './secondarySession';
import './lan.css';

interface TeamBannerProps {
  state: SecondaryState;
  onSync: () => Promise<void>;
  onSignOut: () => void;
}

/** The banner of a secondary device: connection state, who is signed in, waiting operations. */
export function TeamBanner({ state, onSync, onSignOut }: TeamBannerProps): React.JSX.Element {
  const [syncing, setSyncing] = useState(false);
  const { online, compte, pending } = state;
  const sync = async () => {
    if (syncing) return;
    setSyncing(true);
    try {
      await onSync();
    } finally {
      setSyncing(false);
    }
  };
  return (
    <div
      className={`talvek-banniere-wifi talvek-no-print ${online ? 'en-ligne' : 'hors-ligne'}`}
      role="status"
      data-testid="banniere-wifi-secondaire"
    >
      <span data-testid="statut-wifi-secondaire">
        {online ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'} ·{' '}
        {compte?.nom_complet} ({roleLabel(compte?.role)})
        {pending.length > 0 && (
          <span data-testid="compteur-brouillons-wifi"> · {pending.length} opération(s) en attente</span>
        )}
      </span>
      <span className="talvek-banniere-actions">
        <button type="button" disabled={syncing} data-testid="btn-sync-wifi-maintenant" onClick={sync}>
          Synchroniser
        </button>
        <button type="button" data-testid="btn-deconnexion-wifi" onClick={onSignOut}>
          Déconnexion
        </button>
      </span>
    </div>
  );
}
