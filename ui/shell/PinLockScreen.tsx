import type React from 'react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import favicon from '../../assets/favicon.svg';
import type { Compte } from './accounts';
import { LOCK_REASONS } from './session';
import { fitTitle } from './layout';
import { PinKeypad } from './PinKeypad';
import { readTheme } from './preferences';
import { deviceStorage } from '../core/storage';
import { checkUnlock, lockChoices, pinStatus } from './unlock';
import { applyTheme } from './useDisplay';
import { pinDigits } from './wizard';

export const ACCOUNTS_UNREADABLE =
  "Les comptes de cet appareil n'ont pas pu être lus. Réessayez dans un instant.";

interface PinLockScreenProps {
  accounts: readonly Compte[];
  /** Reads the accounts as stored now; the unlock checks against them, not against `accounts`. */
  readAccounts?: () => Promise<readonly Compte[]>;
  reason: string;
  onUnlocked: (account: Compte) => void;
}

/** The PIN lock of the main device: any active account opens the application with its PIN. */
export function PinLockScreen({
  accounts,
  readAccounts,
  reason,
  onUnlocked,
}: PinLockScreenProps): React.JSX.Element {
  const { choices, preselected } = lockChoices(accounts);
  const [identifier, setIdentifier] = useState(preselected);
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [wrong, setWrong] = useState(false);
  const [verifying, setVerifying] = useState(false);
  const title = useRef<HTMLHeadingElement>(null);

  useEffect(() => {
    applyTheme(readTheme(deviceStorage()));
  }, []);

  useLayoutEffect(() => {
    const fit = () => title.current && fitTitle(title.current, 13.5, 20);
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, []);

  const edit = (next: string) => {
    setPin(next);
    setError('');
    setWrong(false);
  };

  const unlock = async () => {
    if (verifying) return;
    setVerifying(true);
    let current = accounts;
    if (readAccounts) {
      try {
        current = await readAccounts();
      } catch {
        setVerifying(false);
        setError(ACCOUNTS_UNREADABLE);
        return;
      }
    }
    const outcome = await checkUnlock(current, identifier, pin);
    setVerifying(false);
    if (outcome.ok) {
      setError('');
      onUnlocked(outcome.account);
      return;
    }
    setError(outcome.message);
    if (outcome.wrongPin) {
      setWrong(true);
      setPin('');
    }
  };

  const press = (key: string) => {
    if (verifying) return;
    if (key === 'effacer') edit(pin.slice(0, -1));
    else if (key === 'ok') void unlock();
    else if (pin.length < 6) edit(pin + key);
  };

  return (
    <main className="talvek-page-centree">
      <form
        className={`talvek-carte talvek-verrou${wrong ? ' talvek-pin-erreur' : ''}`}
        data-testid="ecran-connexion"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void unlock();
        }}
      >
        <img
          className="talvek-verrou-logo"
          src={favicon}
          alt={`Logo ${APPLICATION.nom}`}
          data-testid="logo-unique-connexion"
        />
        <h2 ref={title} className="talvek-titre-carte talvek-une-ligne">
          {APPLICATION.nom}
        </h2>
        <p className="talvek-sous-titre" data-testid="raison-verrouillage">
          {reason || LOCK_REASONS.aucune}
        </p>
        <label className="talvek-champ">
          <span>Compte *</span>
          {choices.length > 1 ? (
            <select
              data-testid="login-identifiant"
              value={identifier}
              onChange={(e) => {
                setIdentifier(e.target.value);
                setError('');
              }}
            >
              {choices.map((a) => (
                <option key={a.id} value={a.identifiant}>
                  {`${a.nom_complet} (${a.identifiant})`}
                </option>
              ))}
            </select>
          ) : (
            <input
              data-testid="login-identifiant"
              value={identifier}
              autoComplete="username"
              onChange={(e) => {
                setIdentifier(e.target.value);
                setError('');
              }}
            />
          )}
        </label>
        <label className="talvek-champ">
          <span>Code PIN (6 chiffres) *</span>
          <input
            data-testid="login-pin"
            className="talvek-pin-champ"
            type="password"
            inputMode="numeric"
            placeholder="••••••"
            autoComplete="current-password"
            value={pin}
            disabled={verifying}
            onChange={(e) => edit(pinDigits(e.target.value))}
          />
        </label>
        <div className="talvek-pin-points" aria-hidden="true" data-testid="points-pin">
          {Array.from({ length: 6 }, (_, i) => (
            <span key={i} className={i < pin.length ? 'talvek-point rempli' : 'talvek-point'} />
          ))}
        </div>
        <p className="talvek-pin-statut" aria-live="polite" data-testid="statut-pin">
          {pinStatus(verifying, wrong, pin.length)}
        </p>
        <PinKeypad onKey={press} okDisabled={verifying || pin.length < 6} />
        {error && (
          <p className="talvek-error" role="alert" data-testid="erreur-connexion">
            {error}
          </p>
        )}
        <button
          type="submit"
          className="talvek-bouton talvek-primaire talvek-large"
          disabled={verifying}
          data-testid="bouton-deverrouiller"
        >
          {verifying ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </main>
  );
}
