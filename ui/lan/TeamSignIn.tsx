import type React from 'react';
import { useState } from 'react';
import { pinDigits } from '../core/accounts';
import { APPLICATION } from '../core/catalogue/application';
import { isPin } from '../core/secrets';
import { PinField } from '../kit/PinField';
import { deviceLabel } from './deviceLabel';
import { waitingNotice, type QueuedChange } from './offlineQueue';
import type { Answer, SecondaryApi } from './secondaryApi';
import { firstAccessRefusal } from './signInRules';
import './lan.css';

interface TeamSignInProps {
  api: SecondaryApi;
  /** Organisation name announced by the main device. */
  structureNom?: string;
  /** Invitation code found in the page address. */
  inviteParam?: string;
  /** First error shown (a revocation, a sign-out). */
  message?: string;
  /** The device's offline queue: whose changes wait here to be sent. */
  queue?: readonly QueuedChange[];
  onConnected: (answer: Answer) => void;
}

type Tab = 'invitation' | 'directe';

/** A secondary device's way in: an invitation code, then identifier, password and PIN. */
export function TeamSignIn(p: TeamSignInProps): React.JSX.Element {
  const [tab, setTab] = useState<Tab>('invitation');
  const [code, setCode] = useState(() => pinDigits(p.inviteParam ?? ''));
  const [error, setError] = useState(p.message ?? '');
  const [info, setInfo] = useState('');
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<number | undefined>();
  const [joined, setJoined] = useState<{ code: string; name: string } | undefined>();
  const [identifiant, setIdentifiant] = useState('');
  const [salt, setSalt] = useState<string | undefined>();
  const [hasPassword, setHasPassword] = useState(true);
  const [firstAccess, setFirstAccess] = useState(false);
  const [password, setPassword] = useState('');
  const [pin, setPin] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [newPassword2, setNewPassword2] = useState('');
  const [newPin, setNewPin] = useState('');
  const [newPin2, setNewPin2] = useState('');
  const label = deviceLabel(navigator.userAgent);
  const showForm = tab === 'directe' || joined !== undefined;
  const waiting = waitingNotice(p.queue ?? []);

  const chooseTab = (next: Tab) => {
    setTab(next);
    setError('');
    if (next === 'directe') {
      setJoined(undefined);
      setSalt(undefined);
      setHasPassword(true);
      setFirstAccess(false);
      setInfo('');
    }
  };

  const join = async (e: React.FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError('');
    setInfo('');
    const typed = code.trim();
    if (!isPin(typed))
      return setError("Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.");
    setBusy(true);
    try {
      const answer = await p.api.join(typed, label);
      if (
        answer.ok !== true ||
        typeof answer.identifiant !== 'string' ||
        typeof answer.sel_hex !== 'string'
      ) {
        setError(answer.erreur || "Code d'invitation refusé par l'appareil maître.");
        return;
      }
      const name =
        typeof answer.nom_complet === 'string' && answer.nom_complet
          ? answer.nom_complet
          : answer.identifiant;
      const first = answer.premier_acces === true;
      setIdentifiant(answer.identifiant);
      setSalt(answer.sel_hex);
      setHasPassword(answer.a_mot_de_passe === true);
      setFirstAccess(first);
      setJoined({ code: typed, name });
      setInfo(
        first
          ? `Invitation validée pour ${name}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
          : `Invitation validée pour ${name}. Saisissez vos identifiants.`,
      );
    } catch {
      setError("Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.");
    } finally {
      setBusy(false);
    }
  };

  const signIn = async (e: React.FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError('');
    const id = identifiant.trim().toLowerCase();
    if (!id) return setError('Saisissez votre identifiant collaborateur.');
    if (!isPin(pin)) return setError('Saisissez votre code PIN à 6 chiffres.');
    setBusy(true);
    try {
      let knownSalt = salt;
      let passwordExists = hasPassword;
      let first = firstAccess;
      if (knownSalt === undefined) {
        const answer = await p.api.salt(id);
        if (answer.ok !== true || typeof answer.sel_hex !== 'string') {
          setError(answer.erreur || "Compte collaborateur introuvable sur l'appareil maître.");
          return;
        }
        knownSalt = answer.sel_hex;
        passwordExists = answer.a_mot_de_passe === true;
        first = answer.premier_acces === true;
        setSalt(knownSalt);
        setHasPassword(passwordExists);
        setFirstAccess(first);
        if (first && (newPassword === '' || newPin === '')) {
          setError(
            'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
          );
          return;
        }
      }
      if (passwordExists && password === '') return setError('Saisissez votre mot de passe.');
      if (first) {
        const refusal = firstAccessRefusal({
          pin,
          password,
          hasPassword: passwordExists,
          newPassword,
          newPasswordAgain: newPassword2,
          newPin,
          newPinAgain: newPin2,
        });
        if (refusal) return setError(refusal);
      }
      setProgress(0);
      const answer = await p.api.login({
        identifiant: id,
        sel: knownSalt,
        pin,
        motDePasse: passwordExists ? password : '',
        codeInvite: joined?.code ?? '',
        nouveauPin: first ? newPin : '',
        nouveauMotDePasse: first ? newPassword : '',
        deviceLabel: label,
        onProgress: setProgress,
      });
      if (answer.ok !== true || typeof answer.token !== 'string' || !answer.compte) {
        setError(answer.erreur || "Connexion refusée par l'appareil maître.");
        return;
      }
      p.onConnected(answer);
    } catch {
      setError("Erreur de communication avec l'appareil maître sur le Wi-Fi local.");
    } finally {
      setBusy(false);
      setProgress(undefined);
    }
  };

  const pinField = (
    testId: string,
    text: string,
    value: string,
    set: (v: string) => void,
    autoComplete = 'off',
  ) => (
    <PinField
      label={text}
      testId={testId}
      placeholder="••••••"
      autoComplete={autoComplete}
      value={value}
      onDigits={set}
    />
  );

  return (
    <main className="talvek-page-centree">
      <section className="talvek-carte talvek-rejoindre" data-testid="ecran-rejoindre-equipe">
        <div className="talvek-onglets-wifi" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'invitation'}
            className={tab === 'invitation' ? 'actif' : ''}
            data-testid="onglet-rejoindre-invite"
            onClick={() => chooseTab('invitation')}
          >
            Code d&apos;invitation (15 min)
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'directe'}
            className={tab === 'directe' ? 'actif' : ''}
            data-testid="onglet-connexion-directe"
            onClick={() => chooseTab('directe')}
          >
            Connexion directe
          </button>
        </div>
        <h2 className="talvek-titre-carte">
          {tab === 'invitation' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}
        </h2>
        <p className="talvek-sous-titre">
          {APPLICATION.nom} · {p.structureNom || "Réseau Wi-Fi local de l'équipe"}
        </p>
        {waiting && (
          <p className="talvek-info" data-testid="info-brouillons-wifi">
            {waiting}
          </p>
        )}
        {error && (
          <p className="talvek-error" role="alert" data-testid="erreur-rejoindre">
            {error}
          </p>
        )}
        {info && (
          <p className="talvek-info" role="status" data-testid="info-rejoindre">
            {info}
          </p>
        )}
        {!showForm && (
          <form data-testid="form-rejoindre-code" noValidate onSubmit={join}>
            <p>
              Saisissez le code d&apos;invitation à 6 chiffres (valable 15 minutes) communiqué par le
              Propriétaire de l&apos;appareil maître.
            </p>
            <PinField
              label="Code d'invitation à 6 chiffres *"
              testId="wifi-input-code"
              secret={false}
              autoComplete="one-time-code"
              placeholder="000000"
              value={code}
              onDigits={setCode}
            />
            <button
              type="submit"
              className="talvek-bouton talvek-primaire talvek-large"
              disabled={busy}
              data-testid="btn-verifier-invitation-wifi"
            >
              {busy ? 'Vérification en cours...' : "Valider le code d'invitation"}
            </button>
          </form>
        )}
        {showForm && (
          <form data-testid="form-connexion-collaborateur" noValidate onSubmit={signIn}>
            {joined && (
              <p>
                Collaborateur : <strong>{joined.name}</strong>
              </p>
            )}
            <label className="talvek-champ">
              <span>Identifiant collaborateur *</span>
              <input
                data-testid="wifi-login-identifiant"
                autoComplete="username"
                autoCapitalize="none"
                readOnly={joined !== undefined}
                value={identifiant}
                onChange={(e) => {
                  setIdentifiant(e.target.value);
                  setSalt(undefined);
                }}
              />
            </label>
            {hasPassword && (
              <label className="talvek-champ">
                <span>
                  {firstAccess
                    ? 'Mot de passe initial (remis par le Propriétaire) *'
                    : 'Mot de passe personnel *'}
                </span>
                <input
                  data-testid="wifi-login-mdp"
                  type="password"
                  autoComplete="current-password"
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                />
              </label>
            )}
            {pinField(
              'wifi-login-pin',
              firstAccess ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *',
              pin,
              setPin,
              'current-password',
            )}
            {firstAccess && (
              <fieldset className="talvek-premier-acces" data-testid="bloc-personnalisation-premier-acces">
                <legend>Premier accès — Personnalisation obligatoire</legend>
                <label className="talvek-champ">
                  <span>Nouveau mot de passe personnel (6+ car.) *</span>
                  <input
                    data-testid="wifi-new-mdp"
                    type="password"
                    autoComplete="new-password"
                    value={newPassword}
                    onChange={(e) => setNewPassword(e.target.value)}
                  />
                </label>
                <label className="talvek-champ">
                  <span>Confirmer le nouveau mot de passe *</span>
                  <input
                    data-testid="wifi-new-mdp-confirm"
                    type="password"
                    autoComplete="new-password"
                    value={newPassword2}
                    onChange={(e) => setNewPassword2(e.target.value)}
                  />
                </label>
                {pinField('wifi-new-pin', 'Nouveau PIN (6 chiffres) *', newPin, setNewPin)}
                {pinField('wifi-new-pin-confirm', 'Confirmer le nouveau PIN *', newPin2, setNewPin2)}
              </fieldset>
            )}
            <button
              type="submit"
              className="talvek-bouton talvek-primaire talvek-large"
              disabled={busy}
              data-testid="btn-connexion-collaborateur-wifi"
            >
              {busy
                ? 'Authentification sécurisée...'
                : firstAccess
                  ? "Enregistrer mes accès et ouvrir l'application"
                  : "Se connecter à l'équipe"}
            </button>
            {progress !== undefined && (
              <div className="talvek-progression-wifi" data-testid="progression-calcul-wifi">
                <progress max={1} value={progress} />
                <span>Calcul sécurisé de vos codes sur cet appareil : {Math.round(progress * 100)} %</span>
              </div>
            )}
          </form>
        )}
      </section>
    </main>
  );
}
