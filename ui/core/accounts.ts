/**
 * Accounts and roles: the `comptes` record, the four roles with their five permissions and their
 * labels, kept as one table that every screen and action reads; and what a PIN field keeps.
 */

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

/** An account of table `comptes`. */
export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  /** One of the four roles; anything else is read as a reader with no right. */
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
}

export interface Permissions {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

interface RoleRow {
  readonly libelle: string;
  readonly permissions: Readonly<Permissions>;
}

const NONE: Permissions = {
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
};

const ROLES: Readonly<Record<Role, RoleRow>> = {
  proprietaire: {
    libelle: 'Propriétaire',
    permissions: {
      peutEcrire: true,
      peutSupprimer: true,
      peutGererEquipe: true,
      peutGererParametres: true,
      peutVoirAudit: true,
    },
  },
  gestionnaire: {
    libelle: 'Gestionnaire',
    permissions: { ...NONE, peutEcrire: true, peutSupprimer: true, peutVoirAudit: true },
  },
  operateur: { libelle: 'Opérateur', permissions: { ...NONE, peutEcrire: true } },
  lecteur: { libelle: 'Lecteur', permissions: NONE },
};

function roleRow(role: unknown): RoleRow {
  return typeof role === 'string' && Object.hasOwn(ROLES, role) ? ROLES[role as Role] : ROLES.lecteur;
}

/** The five permissions of a role; an unknown role has none. */
export function permissionsOf(role: unknown): Permissions {
  return { ...roleRow(role).permissions };
}

/** The French label of a role; an unknown role reads "Lecteur". */
export function roleLabel(role: unknown): string {
  return roleRow(role).libelle;
}

/** What a PIN field keeps of a typed text: its digits, six at most. */
export function pinDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}
