import type React from 'react';
import { useState } from 'react';
import { DisplaySection } from './DisplaySection';
import { IdentitySection } from './IdentitySection';
import { IssuerSection } from './IssuerSection';
import { OrientationSlot } from './OrientationSlot';
import { VisualsSection } from './VisualsSection';

type Tab = 'identite' | 'visuels' | 'orientation' | 'affichage';

const TABS: readonly { key: Tab; label: string }[] = [
  { key: 'identite', label: 'Identité' },
  { key: 'visuels', label: 'Visuels A4' },
  { key: 'orientation', label: 'Orientation' },
  { key: 'affichage', label: 'Affichage' },
];

/** The owner's settings: identity, document visuals, default orientations and form display. */
export function SettingsScreen(): React.JSX.Element {
  const [tab, setTab] = useState<Tab | 'tous'>('tous');
  const [message, setMessage] = useState('');
  const shown = (key: Tab) => tab === 'tous' || tab === key;

  return (
    <section className="talvek-parametres" data-testid="ecran-parametres">
      <div className="talvek-onglets" role="tablist" aria-label="Rubriques des paramètres">
        {TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            className={tab === t.key ? 'talvek-onglet actif' : 'talvek-onglet'}
            data-testid={`param-tab-${t.key}`}
            onClick={() => setTab(tab === t.key ? 'tous' : t.key)}
          >
            {t.label}
          </button>
        ))}
        {tab !== 'tous' && (
          <button
            type="button"
            className="talvek-onglet"
            data-testid="param-tab-tous"
            onClick={() => setTab('tous')}
          >
            Tout afficher
          </button>
        )}
      </div>
      {/* Always present, so that each outcome (saved, restored, failed) is read out when it appears. */}
      <div role="status" aria-live="polite">
        {message && (
          <div className="talvek-info talvek-message" data-testid="message-parametres">
            <span>{message}</span>
            <button type="button" className="talvek-bouton talvek-petit" onClick={() => setMessage('')}>
              Fermer
            </button>
          </div>
        )}
      </div>
      {shown('identite') && <IdentitySection onMessage={setMessage} />}
      {shown('visuels') && <VisualsSection onMessage={setMessage} />}
      {shown('visuels') && <IssuerSection onMessage={setMessage} />}
      {shown('orientation') && <OrientationSlot onMessage={setMessage} />}
      {shown('affichage') && <DisplaySection onMessage={setMessage} />}
    </section>
  );
}
