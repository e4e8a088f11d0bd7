import type React from 'react';
import { PinField } from '../kit/PinField';
import { ROLE_OPTIONS, type CollaboratorRole, type TeamForm } from './teamForm';

interface CollaboratorFormProps {
  form: TeamForm;
  onChange: (form: TeamForm) => void;
  onSubmit: () => void;
  busy: boolean;
}

/** "Créer un collaborateur": identity, initial secrets, number, role and the team's network name. */
export function CollaboratorForm({
  form,
  onChange,
  onSubmit,
  busy,
}: CollaboratorFormProps): React.JSX.Element {
  const set = (patch: Partial<TeamForm>) => onChange({ ...form, ...patch });
  return (
    <form
      className="talvek-carte"
      noValidate
      autoComplete="off"
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      <h3>Créer un collaborateur &amp; générer son invitation (15 min)</h3>
      <div className="talvek-grille-champs">
        <label className="talvek-champ">
          <span>Nom complet *</span>
          <input data-testid="collab-nom" value={form.nom} onChange={(e) => set({ nom: e.target.value })} />
        </label>
        <label className="talvek-champ">
          <span>Identifiant *</span>
          <input
            data-testid="collab-id"
            autoCapitalize="none"
            spellCheck={false}
            value={form.identifiant}
            onChange={(e) => set({ identifiant: e.target.value })}
          />
        </label>
        <PinField
          label="PIN (6 chiffres) *"
          testId="collab-pin"
          autoComplete="new-password"
          maxLength={6}
          value={form.pin}
          onDigits={(pin) => set({ pin })}
        />
        <label className="talvek-champ">
          <span>Mot de passe *</span>
          <input
            data-testid="collab-mdp"
            type="password"
            autoComplete="new-password"
            placeholder="6 caractères min."
            value={form.motDePasse}
            onChange={(e) => set({ motDePasse: e.target.value })}
          />
        </label>
        <label className="talvek-champ">
          <span>N° WhatsApp</span>
          <input
            data-testid="collab-whatsapp"
            type="tel"
            inputMode="tel"
            value={form.whatsapp}
            onChange={(e) => set({ whatsapp: e.target.value })}
          />
        </label>
        <label className="talvek-champ">
          <span>Rôle</span>
          <select
            data-testid="collab-role"
            value={form.role}
            onChange={(e) => set({ role: e.target.value as CollaboratorRole })}
          >
            {ROLE_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <label className="talvek-champ">
          <span>Nom Wi-Fi</span>
          <input
            data-testid="collab-wifi"
            value={form.wifi}
            onChange={(e) => set({ wifi: e.target.value })}
          />
        </label>
      </div>
      <div className="talvek-actions">
        <button
          type="submit"
          className="talvek-bouton talvek-primaire"
          disabled={busy}
          data-testid="btn-creer-collab"
        >
          {busy ? 'Création sécurisée…' : 'Créer collaborateur & invitation 15 min'}
        </button>
      </div>
    </form>
  );
}
