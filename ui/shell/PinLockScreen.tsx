import type React from 'react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import favicon from '../../assets/favicon.svg';
import type { Compte } from '../core/accounts';
import { LOCK_REASONS } from './session';
import { fitTitle } from './layout';
import { PinKeypad } from '../kit/PinKeypad';
import { readTheme } from './preferences';
import { deviceStorage } from '../core/storage';
import {
  currentFailures,
  fromClock,
  pinFailuresInMemory,
  remainingWait,
  waitMessage,
  type PinFailureMemory,
  type PinFailures,
} from './pinWait';
import { attemptUnlock, lockChoices, pinStatus } from './unlock';
import { applyTheme } from './useDisplay';
import { PinField } from '../kit/PinField';

export const ACCOUNTS_UNREADABLE =
  "Les comptes de cet appareil n'ont pas pu être lus. Réessayez dans un instant.";

interface PinLockScreenProps {
  accounts: readonly Compte[];
  /** Reads the accounts as stored now; the unlock checks against them, not against `accounts`. */
  readAccounts?: () => Promise<readonly Compte[]>;
  reason: string;
  onUnlocked: (account: Compte) => void;
  /** Where wrong PINs are counted; the application gives the store's, which outlives a reload. */
  failures?: PinFailureMemory;
  /** Reads the current time in milliseconds; tests may replace it. */
  now?: () => number;
}

/** The PIN lock of the main device: any active account opens the application with its PIN. */
export function PinLockScreen({
  accounts,
  readAccounts,
  reason,
  onUnlocked,
  failures: failureMemory,
  now: givenNow = Date.now,
}: PinLockScreenProps): React.JSX.Element {
  const { choices, preselected } = lockChoices(accounts);
  const [identifier, setIdentifier] = useState(preselected);
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [wrong, setWrong] = useState(false);
  const [verifying, setVerifying] = useState(false);
  const title = useRef<HTMLHeadingElement>(null);
  const [memory] = useState(() => failureMemory ?? pinFailuresInMemory());
  const [now] = useState(() => givenNow);
  const [counted, setCounted] = useState<PinFailures>();
  const [, setTick] = useState(0);
  const waiting = counted ? remainingWait(counted, now()) : 0;

  useEffect(() => {
    let cancelled = false;
    currentFailures(memory, now()).then(
      (stored) => !cancelled && setCounted(stored),
      () => undefined,
    );
    return () => {
      cancelled = true;
    };
  }, [memory, now]);

  // While a wait runs, the screen shows the time left and redraws it at each whole second.
  useEffect(() => {
    if (waiting <= 0) return;
    const timer = setTimeout(
      () => {
        const at = now();
        if (counted && counted.dernier_echec > at) {
          const settled = fromClock(counted, at);
          setCounted(settled);
          memory.write(settled).catch(() => undefined);
        } else setTick((t) => t + 1);
      },
      waiting % 1000 || 1000,
    );
    return () => clearTimeout(timer);
  });
  const shownError = waiting > 0 ? waitMessage(waiting) : error;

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
    if (verifying || waiting > 0) return;
    setVerifying(true);
    let outcome;
    try {
      const current = readAccounts ? await readAccounts() : accounts;
      outcome = await attemptUnlock(current, identifier, pin, memory, now);
    } catch {
      setVerifying(false);
      setError(ACCOUNTS_UNREADABLE);
      return;
    }
    setVerifying(false);
    setCounted(outcome.failures);
    if (outcome.ok) {
      setError('');
      onUnlocked(outcome.account);
      return;
    }
    // A wait shows itself for as long as it runs, then leaves no message behind.
    setError(remainingWait(outcome.failures, now()) > 0 ? '' : outcome.message);
    if (outcome.wrongPin) {
      setWrong(true);
      setPin('');
    }
  };

  const press = (key: string) => {
    if (verifying || waiting > 0) return;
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
        <PinField
          label="Code PIN (6 chiffres) *"
          testId="login-pin"
          className="talvek-pin-champ"
          placeholder="••••••"
          autoComplete="current-password"
          value={pin}
          disabled={verifying || waiting > 0}
          onDigits={edit}
        />
        <div className="talvek-pin-points" aria-hidden="true" data-testid="points-pin">
          {Array.from({ length: 6 }, (_, i) => (
            <span key={i} className={i < pin.length ? 'talvek-point rempli' : 'talvek-point'} />
          ))}
        </div>
        <p className="talvek-pin-statut" aria-live="polite" data-testid="statut-pin">
          {pinStatus(verifying, wrong, pin.length)}
        </p>
        <PinKeypad onKey={press} okDisabled={verifying || pin.length < 6} disabled={waiting > 0} />
        {shownError && (
          <p className="talvek-error" role="alert" data-testid="erreur-connexion">
            {shownError}
          </p>
        )}
        <button
          type="submit"
          className="talvek-bouton talvek-primaire talvek-large"
          disabled={verifying || waiting > 0}
          data-testid="bouton-deverrouiller"
        >
          {verifying ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </main>
  );
}
