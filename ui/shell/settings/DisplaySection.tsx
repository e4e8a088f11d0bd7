import type React from 'react';
import { useState } from 'react';
import { clearExamples, loadExamples } from '../../core/store/examples';
import { GAP_RANGE, HEIGHT_RANGE, layoutDefaults } from '../preferences';
import { useShell } from '../shellContext';
import { BackupButtons } from './BackupButtons';
import { ReminderDot } from '../../updates/ReminderDot';

/** Form display sliders with their live preview, and the example records. */
export function DisplaySection({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const shell = useShell();
  const { phone, formDisplay, setFormDisplay } = shell;
  const [busy, setBusy] = useState(false);
  const unit = phone ? ' dp' : ' px';

  const examples = async (run: 'load' | 'clear') => {
    setBusy(true);
    try {
      if (run === 'load') {
        const created = await loadExamples(shell.store, shell.account.identifiant);
        onMessage(`${created} exemples créés.`);
      } else {
        const removed = await clearExamples(shell.store, shell.account.identifiant);
        onMessage(`${removed} exemples supprimés (vos fiches réelles sont préservées).`);
      }
      shell.recount();
    } catch {
      onMessage("Les exemples n'ont pas pu être modifiés : les données locales n'ont pas pu être écrites.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="talvek-carte">
      <h2>Affichage des formulaires, sauvegardes chiffrées et mises à jour</h2>
      <div className="talvek-grille-champs">
        <label className="talvek-champ">
          <span>{`Hauteur (${formDisplay.hauteurChampPx}${unit})`}</span>
          <input
            type="range"
            min={HEIGHT_RANGE.min}
            max={HEIGHT_RANGE.max}
            data-testid="slider-hauteur-champs"
            value={formDisplay.hauteurChampPx}
            onChange={(e) => setFormDisplay({ ...formDisplay, hauteurChampPx: Number(e.target.value) })}
          />
        </label>
        <label className="talvek-champ">
          <span>{`Écart libellé (${formDisplay.espacementLibellePx}${unit})`}</span>
          <input
            type="range"
            min={GAP_RANGE.min}
            max={GAP_RANGE.max}
            data-testid="slider-espacement-libelle"
            value={formDisplay.espacementLibellePx}
            onChange={(e) => setFormDisplay({ ...formDisplay, espacementLibellePx: Number(e.target.value) })}
          />
        </label>
      </div>
      <div className="talvek-apercu-form" data-testid="apercu-reglages-form">
        <strong>Aperçu immédiat (mémorisé pour votre compte)</strong>
        <label className="talvek-champ">
          <span>Exemple de libellé</span>
          <textarea
            readOnly
            rows={1}
            className="talvek-exemple-champ"
            value={
              phone
                ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                : 'Saisie confortable 16 px — hauteur et espacement appliqués'
            }
          />
        </label>
      </div>
      <div className="talvek-actions">
        <button
          type="button"
          className="talvek-bouton"
          data-testid="btn-reset-reglages-form"
          onClick={() => setFormDisplay(layoutDefaults(phone))}
        >
          {phone ? 'Rétablir (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
        <button
          type="button"
          className="talvek-bouton"
          data-testid="param-ouvrir-mises-a-jour"
          onClick={() => shell.openScreen('mises_a_jour')}
        >
          Mises à jour & Nouveautés
          {shell.updateNotices.reminderDue && <ReminderDot />}
        </button>
        <BackupButtons onMessage={onMessage} />
        <button
          type="button"
          className="talvek-bouton"
          data-testid="btn-generer-exemples"
          disabled={busy}
          onClick={() => void examples('load')}
        >
          Générer des exemples
        </button>
        <button
          type="button"
          className="talvek-bouton"
          data-testid="btn-effacer-exemples"
          disabled={busy}
          onClick={() => void examples('clear')}
        >
          Effacer les exemples
        </button>
      </div>
    </section>
  );
}
