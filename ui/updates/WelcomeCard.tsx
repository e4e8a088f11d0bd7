import type React from 'react';

interface WelcomeCardProps {
  version: string;
  onRead: () => void;
  onClose: () => void;
}

/** Shown on the dashboard once a new version runs, until the user acknowledges it. */
export function WelcomeCard({ version, onRead, onClose }: WelcomeCardProps): React.JSX.Element {
  return (
    <div className="talvek-carte talvek-carte-version" data-testid="carte-version-installee">
      <p>
        <strong>{`Version ${version} installée`}</strong>
      </p>
      <p>L&apos;application fonctionne 100 % hors ligne.</p>
      <div className="talvek-actions">
        <button type="button" className="talvek-bouton talvek-primaire" onClick={onRead}>
          Lire le journal des mises à jour
        </button>
        <button type="button" className="talvek-bouton" onClick={onClose}>
          Fermer
        </button>
      </div>
    </div>
  );
}
