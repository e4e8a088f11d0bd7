/**
 * The static catalogue: the five modules in their fixed order (menus, dashboard, summary report,
 * backups and snapshots all follow it).
 */
import { ACTIVITES } from './modules/activites';
import { BENEFICIAIRES } from './modules/beneficiaires';
import { EQUIPE } from './modules/equipe';
import { PROJETS } from './modules/projets';
import { REDDITION } from './modules/reddition';
import type { ModuleDefinition } from './types';

export const CATALOGUE: readonly ModuleDefinition[] = [PROJETS, ACTIVITES, BENEFICIAIRES, EQUIPE, REDDITION];

const FIRST = PROJETS;

/** The module with this `id`; the first module when there is none. */
export function moduleById(id: string | undefined | null): ModuleDefinition {
  return CATALOGUE.find((m) => m.id === id) ?? FIRST;
}

/** The module whose records live in this table; the first module when there is none. */
export function moduleByTable(table: string | undefined | null): ModuleDefinition {
  return CATALOGUE.find((m) => m.table === table) ?? FIRST;
}

/** True when the name is the store table of a catalogue module. */
export function isModuleTable(name: unknown): name is string {
  return typeof name === 'string' && CATALOGUE.some((m) => m.table === name);
}

/** The module's status field, when it has one. */
export function statusField(module: ModuleDefinition) {
  return module.champs.find((f) => f.type === 'statut');
}
