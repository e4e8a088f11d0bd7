/**
 * The screen catalogue: one row per screen of the working shell. The frame reads the bars and
 * buttons it shows from here; the remaining columns record each screen's navigation contract.
 */
import type { Permissions } from '../core/accounts';

export type ScreenKey =
  | 'accueil'
  | 'module'
  | 'parametres'
  | 'mises_a_jour'
  | 'equipe'
  | 'journal'
  | 'formation'
  | 'aide'
  | 'apropos';

export type ScreenRole = 'racine' | 'module_principal' | 'secondaire';
export type Bar = 'superieure' | 'inferieure' | 'contextuelle';

export interface ScreenEntry {
  readonly ecran: ScreenKey;
  readonly titreDefaut: string;
  readonly role: ScreenRole;
  readonly estSecondaire: boolean;
  readonly protectionSaisie: boolean;
  readonly barresRequises: readonly Bar[];
  readonly afficherBarreContextuelle: boolean;
  readonly afficherBarreInferieure: boolean;
  readonly afficherBoutonAccueil: boolean;
  readonly pointsEntree: readonly string[];
  readonly destinationsSortie: readonly string[];
  readonly comportementRetour: string;
  readonly comportementFermer: string;
  /** Permission needed to open the screen; such screens are never offered on a secondary device. */
  readonly permission?: keyof Permissions;
}

const MENUS = ['menu_modules', 'menu_plus'];
const SECONDARY_BARS: readonly Bar[] = ['superieure', 'contextuelle'];

function secondary(
  ecran: ScreenKey,
  titreDefaut: string,
  pointsEntree: readonly string[],
  destinationsSortie: readonly string[],
  comportementRetour: string,
  permission?: keyof Permissions,
): ScreenEntry {
  return {
    ecran,
    titreDefaut,
    role: 'secondaire',
    estSecondaire: true,
    protectionSaisie: false,
    barresRequises: SECONDARY_BARS,
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
    pointsEntree,
    destinationsSortie,
    comportementRetour,
    comportementFermer: "Revient à l'écran précédent",
    ...(permission ? { permission } : {}),
  };
}

export const SCREENS: readonly ScreenEntry[] = [
  {
    ecran: 'accueil',
    titreDefaut: 'Tableau de bord',
    role: 'racine',
    estSecondaire: false,
    protectionSaisie: false,
    barresRequises: ['superieure', 'inferieure'],
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
    pointsEntree: ['demarrage', ...MENUS, 'bouton_accueil'],
    destinationsSortie: [
      'module',
      'parametres',
      'mises_a_jour',
      'equipe',
      'journal',
      'formation',
      'aide',
      'apropos',
    ],
    comportementRetour: "Reste sur l'écran d'accueil sans éjection sur l'écran d'accueil du téléphone",
    comportementFermer: 'N/A (racine)',
  },
  {
    ecran: 'module',
    titreDefaut: 'Module métier',
    role: 'module_principal',
    estSecondaire: false,
    protectionSaisie: true,
    barresRequises: ['superieure', 'inferieure'],
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    pointsEntree: ['barre_inferieure', ...MENUS, 'accueil'],
    destinationsSortie: ['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
  },
  secondary(
    'parametres',
    'Paramètres',
    [...MENUS, 'barre_superieure'],
    ['precedent', 'accueil', 'mises_a_jour'],
    "Dépile l'historique réel sans perte de contexte",
    'peutGererParametres',
  ),
  secondary(
    'mises_a_jour',
    'Mises à jour & Nouveautés',
    [...MENUS, 'parametres', 'apropos', 'accueil'],
    ['precedent', 'accueil'],
    "Dépile l'historique réel",
  ),
  secondary(
    'equipe',
    'Équipe & Wi-Fi local',
    MENUS,
    ['precedent', 'accueil'],
    "Dépile l'historique réel",
    'peutGererEquipe',
  ),
  secondary(
    'journal',
    "Journal d'audit SHA-256",
    MENUS,
    ['precedent', 'accueil'],
    "Dépile l'historique réel",
    'peutVoirAudit',
  ),
  secondary(
    'formation',
    'Formation hors ligne',
    [...MENUS, 'module'],
    ['precedent', 'accueil', 'apercu_pdf'],
    "Dépile l'historique réel",
  ),
  secondary(
    'aide',
    'Aide interactive',
    [...MENUS, 'accueil'],
    ['precedent', 'accueil', 'mises_a_jour'],
    "Dépile l'historique réel",
  ),
  secondary(
    'apropos',
    'À propos',
    MENUS,
    ['precedent', 'accueil', 'mises_a_jour'],
    "Dépile l'historique réel",
  ),
];

/** The catalogue row of a screen. */
export function screenEntry(ecran: ScreenKey): ScreenEntry {
  return SCREENS.find((s) => s.ecran === ecran) ?? (SCREENS[0] as ScreenEntry);
}

/**
 * True when this account may open the screen here: screens that need a permission need it, and
 * are never offered on a secondary device.
 */
export function mayOpen(ecran: ScreenKey, permissions: Permissions, secondaryDevice: boolean): boolean {
  const needed = screenEntry(ecran).permission;
  if (!needed) return true;
  return !secondaryDevice && permissions[needed];
}
