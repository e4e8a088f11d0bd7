import type React from 'react';
import { roleLabel, type Compte } from '../core/accounts';

interface AccountsTableProps {
  accounts: readonly Compte[];
  busy: boolean;
  onInvite: (account: Compte) => void;
  onToggle: (account: Compte) => void;
}

function Badge({
  tone,
  children,
}: {
  tone: 'vert' | 'orange' | 'rouge';
  children: string;
}): React.JSX.Element {
  return <span className={`talvek-badge talvek-badge-${tone}`}>{children}</span>;
}

/** Every account in table order, with its first-access and status badges and its actions. */
export function AccountsTable({ accounts, busy, onInvite, onToggle }: AccountsTableProps): React.JSX.Element {
  return (
    <table className="talvek-tableau talvek-comptes" data-testid="tableau-comptes-equipe">
      <thead>
        <tr>
          <th>Identifiant</th>
          <th>Nom</th>
          <th>Rôle</th>
          <th className="centre">Premier accès</th>
          <th className="centre">Statut</th>
          <th className="centre">Actions</th>
        </tr>
      </thead>
      <tbody>
        {accounts.map((account) => {
          const owner = account.role === 'proprietaire';
          const active = account.actif === true;
          return (
            <tr key={account.id} data-testid={`ligne-compte-${account.identifiant}`}>
              <td data-label="Identifiant" className="talvek-cible">
                <strong>{account.identifiant}</strong>
              </td>
              <td data-label="Nom">{account.nom_complet}</td>
              <td data-label="Rôle">{roleLabel(account.role)}</td>
              <td data-label="Premier accès" className="centre">
                {owner ? (
                  '—'
                ) : account.premier_acces === true ? (
                  <Badge tone="orange">À personnaliser</Badge>
                ) : (
                  <Badge tone="vert">Personnalisé</Badge>
                )}
              </td>
              <td data-label="Statut" className="centre">
                {active ? <Badge tone="vert">Actif</Badge> : <Badge tone="rouge">Révoqué</Badge>}
              </td>
              <td data-label="Actions" className="centre">
                {owner ? (
                  <span className="talvek-maitre">Maître</span>
                ) : (
                  <span className="talvek-actions-ligne">
                    {active && (
                      <button
                        type="button"
                        className="talvek-bouton talvek-petit"
                        disabled={busy}
                        data-testid={`btn-inviter-${account.identifiant}`}
                        onClick={() => onInvite(account)}
                      >
                        Inviter (15 min)
                      </button>
                    )}
                    <button
                      type="button"
                      className={
                        active ? 'talvek-bouton talvek-petit talvek-danger' : 'talvek-bouton talvek-petit'
                      }
                      disabled={busy}
                      data-testid={`btn-acces-${account.identifiant}`}
                      onClick={() => onToggle(account)}
                    >
                      {active ? 'Révoquer' : 'Réactiver'}
                    </button>
                  </span>
                )}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
