/**
 * The navigation history of the working shell: where the shell is, and the entries that back
 * returns to, at most 40 of them, oldest first. Held in memory only.
 */
import type { ScreenKey } from './screens';

export interface NavEntry {
  ecran: ScreenKey;
  moduleId?: string;
}

export interface NavState {
  ecran: ScreenKey;
  /** Module shown by screen `module`; kept while other screens are shown. */
  moduleId: string;
  history: NavEntry[];
}

export const HISTORY_LIMIT = 40;

/** Entries are equal when screen and module are; a missing module equals the empty text. */
export function sameEntry(a: NavEntry, b: NavEntry): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? '') === (b.moduleId ?? '');
}

/** The entry the state stands on: `module` carries its module, other screens none. */
export function currentEntry(state: NavState): NavEntry {
  return state.ecran === 'module' ? { ecran: 'module', moduleId: state.moduleId } : { ecran: state.ecran };
}

/** The history after leaving `from` toward `to`: unchanged when they are equal, else `from` appended. */
export function pushEntry(history: readonly NavEntry[], from: NavEntry, to: NavEntry): NavEntry[] {
  if (sameEntry(from, to)) return [...history];
  return [...history, { ...from }].slice(-HISTORY_LIMIT);
}

/** Opens a screen: `accueil` or a reset empties the history, anything else records the way back. */
export function openScreenState(state: NavState, target: ScreenKey, reset = false): NavState {
  const history =
    reset || target === 'accueil' ? [] : pushEntry(state.history, currentEntry(state), { ecran: target });
  return { ...state, ecran: target, history };
}

/** Opens the register of one module. */
export function openModuleState(state: NavState, moduleId: string): NavState {
  const to: NavEntry = { ecran: 'module', moduleId };
  return { ecran: 'module', moduleId, history: pushEntry(state.history, currentEntry(state), to) };
}

/**
 * One step back: the last entry of the history, else `accueil` from any other screen; undefined
 * on `accueil` with an empty history, where back does nothing (the application never leaves).
 * Entries of screens the signed-in account may not open (left by another account before a lock)
 * are dropped on the way.
 */
export function backState(
  state: NavState,
  allowed: (ecran: ScreenKey) => boolean = () => true,
): NavState | undefined {
  let history = state.history;
  while (history.length > 0) {
    const previous = history[history.length - 1] as NavEntry;
    history = history.slice(0, -1);
    if (!allowed(previous.ecran)) continue;
    return {
      ecran: previous.ecran,
      moduleId: previous.ecran === 'module' && previous.moduleId ? previous.moduleId : state.moduleId,
      history,
    };
  }
  if (state.ecran !== 'accueil' || state.history.length > 0)
    return { ...state, ecran: 'accueil', history: [] };
  return undefined;
}
