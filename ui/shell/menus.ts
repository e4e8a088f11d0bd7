/**
 * The entries of the two menu panels and of the side rail, as data: each entry says what it does
 * and when it is offered. Entries that need a permission are left out rather than refused later.
 */
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { Permissions } from '../core/accounts';
import type { Theme } from './preferences';
import { mayOpen, type ScreenKey } from './screens';

export type MenuAction =
  | { kind: 'screen'; ecran: ScreenKey; reset?: boolean }
  | { kind: 'module'; id: string }
  | { kind: 'theme' }
  | { kind: 'lock' };

export interface MenuItem {
  key: string;
  label: string;
  icon: string;
  testId: string;
  action: MenuAction;
  /** Followed by the update reminder dot. */
  reminder?: boolean;
}

export interface MenuSection {
  title: string;
  items: MenuItem[];
}

export interface MenuContext {
  permissions: Permissions;
  secondary: boolean;
  theme: Theme;
  /** An update check is due: the update entries carry the reminder dot. */
  reminderDue?: boolean;
}

interface ToolRow {
  ecran: ScreenKey;
  modules: string;
  plus: string;
  icon: string;
  /** Offered on the main device only. */
  mainOnly?: boolean;
  reminder?: boolean;
}

const TOOLS: readonly ToolRow[] = [
  { ecran: 'parametres', modules: 'Paramètres', plus: 'Paramètres', icon: 'parametres' },
  {
    ecran: 'mises_a_jour',
    modules: 'Mises à jour & Nouveautés',
    plus: 'Mises à jour & Nouveautés',
    icon: 'rafraichir',
    mainOnly: true,
    reminder: true,
  },
  { ecran: 'equipe', modules: 'Équipe & Wi-Fi', plus: 'Équipe & Wi-Fi', icon: 'equipe' },
  { ecran: 'journal', modules: 'Journal SHA-256', plus: 'Audit SHA-256', icon: 'journal' },
  { ecran: 'formation', modules: 'Formation', plus: 'Formation', icon: 'formation' },
  { ecran: 'aide', modules: 'Aide interactive', plus: 'Aide', icon: 'aide' },
  { ecran: 'apropos', modules: 'À propos', plus: 'À propos', icon: 'info' },
];

/** Test identifiers fixed for some entries; the others follow the pattern prefix + key. */
const FIXED_IDS: Readonly<Record<string, string>> = {
  'drawer-mises_a_jour': 'drawer-mises-a-jour',
  'drawer-plus-mises_a_jour': 'drawer-plus-mises-a-jour',
};

function testId(prefix: string, key: string): string {
  const id = `${prefix}-${key}`;
  return FIXED_IDS[id] ?? id.replace(/_/g, '-');
}

function offered(row: ToolRow, ctx: MenuContext): boolean {
  if (row.mainOnly && ctx.secondary) return false;
  return mayOpen(row.ecran, ctx.permissions, ctx.secondary);
}

function moduleItem(prefix: string, m: ModuleDefinition): MenuItem {
  return {
    key: m.id,
    label: m.nom,
    icon: m.icone,
    testId: testId(prefix, m.id),
    action: { kind: 'module', id: m.id },
  };
}

function tools(prefix: string, ctx: MenuContext, label: 'modules' | 'plus'): MenuItem[] {
  return TOOLS.filter((row) => offered(row, ctx)).map((row) => ({
    key: row.ecran,
    label: row[label],
    icon: row.icon,
    testId: testId(prefix, row.ecran),
    action: { kind: 'screen', ecran: row.ecran },
    ...(row.reminder ? { reminder: true } : {}),
  }));
}

function themeItem(prefix: string, ctx: MenuContext): MenuItem {
  const dark = ctx.theme === 'sombre';
  return {
    key: 'theme',
    label: dark ? 'Mode clair' : 'Mode sombre',
    icon: dark ? 'mode-clair' : 'mode-sombre',
    testId: testId(prefix, 'theme'),
    action: { kind: 'theme' },
  };
}

function lockItem(prefix: string, ctx: MenuContext, label: string): MenuItem {
  return {
    key: 'verrouiller',
    label: ctx.secondary ? 'Déconnexion Wi-Fi' : label,
    icon: 'cadenas',
    testId: testId(prefix, 'verrouiller'),
    action: { kind: 'lock' },
  };
}

const HOME: Omit<MenuItem, 'testId'> = {
  key: 'accueil',
  label: 'Tableau de bord',
  icon: 'accueil',
  action: { kind: 'screen', ecran: 'accueil', reset: true },
};

/** The "Modules" panel. */
export function modulesPanel(ctx: MenuContext): MenuSection[] {
  const p = 'drawer';
  return [
    { title: 'Navigation', items: [{ ...HOME, testId: testId(p, 'accueil') }] },
    { title: 'Modules métier', items: CATALOGUE.map((m) => moduleItem(p, m)) },
    { title: 'Compte, Outils & Administration', items: tools(p, ctx, 'modules') },
    { title: 'Session & Affichage', items: [themeItem(p, ctx), lockItem(p, ctx, 'Verrouiller la session')] },
  ];
}

/** The "Plus" panel: the modules the bottom bar has no room for, then the tools. */
export function plusPanel(ctx: MenuContext): MenuSection[] {
  const p = 'drawer-plus';
  return [
    { title: 'Autres modules', items: CATALOGUE.slice(3).map((m) => moduleItem(p, m)) },
    {
      title: 'Compte, Outils & Administration',
      items: [{ ...HOME, testId: testId(p, 'accueil') }, ...tools(p, ctx, 'plus')],
    },
    { title: 'Affichage & Session', items: [themeItem(p, ctx), lockItem(p, ctx, 'Verrouiller')] },
  ];
}

export interface RailItem {
  key: string;
  label: string;
  /** Label on the narrow rail of tablets. */
  shortLabel: string;
  icon: string;
  testId: string;
  action: MenuAction;
  reminder?: boolean;
}

const RAIL_TOOLS: readonly (ToolRow & { short?: string })[] = [
  { ecran: 'equipe', modules: 'Équipe', plus: '', icon: 'equipe' },
  { ecran: 'journal', modules: 'Audit', plus: '', icon: 'journal' },
  { ecran: 'formation', modules: 'Formation', plus: '', icon: 'formation' },
  { ecran: 'aide', modules: 'Aide', plus: '', icon: 'aide' },
  {
    ecran: 'mises_a_jour',
    modules: 'Mises à jour',
    short: 'MAJ',
    plus: '',
    icon: 'rafraichir',
    mainOnly: true,
    reminder: true,
  },
  { ecran: 'apropos', modules: 'À propos', plus: '', icon: 'info' },
];

/** The side rail of tablets and desktops. */
export function railItems(ctx: MenuContext): RailItem[] {
  return [
    {
      key: 'accueil',
      label: 'Accueil',
      shortLabel: 'Accueil',
      icon: 'accueil',
      testId: 'nav-accueil',
      action: { kind: 'screen', ecran: 'accueil', reset: true },
    },
    ...CATALOGUE.map((m) => ({
      key: m.id,
      label: m.nom,
      shortLabel: m.nomCourt,
      icon: m.icone,
      testId: `nav-${m.id}`,
      action: { kind: 'module', id: m.id } as const,
    })),
    ...RAIL_TOOLS.filter((row) => offered(row, ctx)).map((row) => ({
      key: row.ecran,
      label: row.modules,
      shortLabel: row.short ?? row.modules,
      icon: row.icon,
      testId: testId('nav', row.ecran),
      action: { kind: 'screen', ecran: row.ecran } as const,
      ...(row.reminder ? { reminder: true } : {}),
    })),
  ];
}
