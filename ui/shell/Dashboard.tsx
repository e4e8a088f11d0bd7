import type React from 'react';
import { useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { countryByCode } from '../core/countries';
import { loadExamples } from '../core/store/examples';
import { roleLabel } from '../core/accounts';
import { Icon } from '../kit/icons/Icon';
import { useShell } from './shellContext';
import { WelcomeCard } from '../updates/WelcomeCard';

/** The home dashboard: identity line, examples, summary report, figures and quick access. */
export function Dashboard(): React.JSX.Element {
  const shell = useShell();
  const { structure, account, counts, permissions, secondary, phone } = shell;
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);
  const [preparing, setPreparing] = useState(false);
  const total = CATALOGUE.reduce((sum, m) => sum + (counts[m.id] ?? 0), 0);
  const country = countryByCode(structure.paysCode).nom;
  const role = roleLabel(account.role);

  const examples = async () => {
    setLoading(true);
    setError('');
    try {
      await loadExamples(shell.store, account.identifiant);
      shell.recount();
    } catch {
      setError("Les exemples n'ont pas pu être enregistrés sur cet appareil.");
    } finally {
      setLoading(false);
    }
  };

  const summary = async () => {
    if (!shell.documents || preparing) return;
    setPreparing(true);
    setError('');
    try {
      const outcome = await shell.documents.preview({
        genre: 'synthese',
        nomBaseFichier: `Synthese-${APPLICATION.codeCourt.toLowerCase()}`,
        orientation: 'portrait',
      });
      if (!outcome.ok) setError(outcome.message);
    } finally {
      setPreparing(false);
    }
  };

  return (
    <section className="talvek-accueil" data-testid="accueil">
      {shell.updateNotices.welcomeVersion && (
        <WelcomeCard
          version={shell.updateNotices.welcomeVersion}
          onRead={() => {
            shell.updateNotices.acknowledgeWelcome();
            shell.openScreen('mises_a_jour');
          }}
          onClose={shell.updateNotices.acknowledgeWelcome}
        />
      )}
      <div className="talvek-carte">
        <h2 className="talvek-titre-ecran" data-testid="titre-tableau-de-bord">
          Tableau de bord — {structure.nomOrganisme}
        </h2>
        <p className="talvek-ligne-session talvek-hide-phone">
          {country} · {structure.devise} · Session : <strong>{account.nom_complet}</strong> ({role})
        </p>
        <div className="talvek-puces talvek-phone-only">
          <span className="talvek-puce">
            {country} · {structure.devise}
          </span>
          <span className="talvek-puce">
            <strong>{account.nom_complet}</strong> ({role})
          </span>
        </div>
        <div className="talvek-actions">
          {total === 0 && !secondary && permissions.peutEcrire && (
            <button
              type="button"
              className="talvek-bouton"
              disabled={loading}
              data-testid="charger-exemples-accueil"
              onClick={examples}
            >
              Charger des exemples (5 modules)
            </button>
          )}
          <button
            type="button"
            className="talvek-bouton talvek-primaire"
            data-testid="btn-pdf-synthese-accueil"
            disabled={!shell.documents || preparing}
            onClick={() => void summary()}
          >
            <Icon name="imprimer" size={18} />
            Rapport PDF / Imprimer la synthèse
          </button>
          <button type="button" className="talvek-bouton" onClick={() => shell.openScreen('aide')}>
            <Icon name="aide" size={18} />
            Guide interactif
          </button>
        </div>
        {error && (
          <p className="talvek-error" role="alert">
            {error}
          </p>
        )}
      </div>
      <div className="talvek-chiffres">
        <div className="talvek-carte talvek-chiffre">
          <span>Total enregistrements</span>
          <strong data-testid="kpi-total-fiches">{total}</strong>
        </div>
        <div className="talvek-carte talvek-chiffre">
          <span>Modules intégrés</span>
          <strong>{CATALOGUE.length}</strong>
        </div>
        {shell.remote && (
          <div className="talvek-carte talvek-chiffre">
            <span>Mode collaborateur</span>
            <strong data-testid="kpi-mode-collaborateur">
              {shell.remote.online ? 'Wi-Fi synchronisé' : 'Hors ligne'}
            </strong>
          </div>
        )}
      </div>
      <div className="talvek-carte">
        <h3>Accès rapide aux cinq modules</h3>
        <div className="talvek-acces-rapide">
          {CATALOGUE.map((m) => (
            <button
              key={m.id}
              type="button"
              className="talvek-acces"
              data-testid={`acces-${m.id}`}
              onClick={() => shell.openModule(m.id)}
            >
              <Icon name={m.icone} />
              <span className="talvek-acces-nom">{phone ? m.nomCourt : m.nom}</span>
              <span className="talvek-badge">{counts[m.id] ?? 0}</span>
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}
