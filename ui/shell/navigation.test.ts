import { describe, expect, it } from 'vitest';
import {
  backState,
  HISTORY_LIMIT,
  openModuleState,
  openScreenState,
  pushEntry,
  type NavState,
} from './navigation';

const home: NavState = { ecran: 'accueil', moduleId: 'module1', history: [] };

function backAll(state: NavState): string[] {
  const seen: string[] = [];
  for (let s = backState(state); s; s = backState(s)) seen.push(s.ecran === 'module' ? s.moduleId : s.ecran);
  return seen;
}

describe('navigation history', () => {
  it('walks back journal → B → A → accueil, then stays on accueil', () => {
    let s = openModuleState(home, 'module1');
    s = openModuleState(s, 'module2');
    s = openScreenState(s, 'journal');
    expect(backAll(s)).toEqual(['module2', 'module1', 'accueil']);
  });

  it('adds nothing when the same module is opened twice in a row', () => {
    const once = openModuleState(home, 'module3');
    expect(openModuleState(once, 'module3').history).toEqual(once.history);
  });

  it('keeps only the 40 most recent origins (accueil, m0 … m43 → m4 … m43)', () => {
    let s = home;
    for (let i = 0; i < 45; i++) s = openModuleState(s, `m${i}`);
    expect(s.history).toHaveLength(HISTORY_LIMIT);
    expect(s.history[0]).toEqual({ ecran: 'module', moduleId: 'm4' });
    expect(s.history.at(-1)).toEqual({ ecran: 'module', moduleId: 'm43' });
  });

  it('empties the history on the way to accueil or on a reset', () => {
    const deep = openScreenState(openModuleState(home, 'module2'), 'aide');
    expect(openScreenState(deep, 'accueil').history).toEqual([]);
    expect(openScreenState(deep, 'journal', true).history).toEqual([]);
  });

  it('goes back to accueil from a screen reached without history, and restores the module of an entry', () => {
    expect(backState({ ecran: 'aide', moduleId: 'module4', history: [] })).toEqual({
      ecran: 'accueil',
      moduleId: 'module4',
      history: [],
    });
    const s = openScreenState(openModuleState(home, 'module5'), 'apropos');
    expect(backState({ ...s, moduleId: 'module1' })).toMatchObject({ ecran: 'module', moduleId: 'module5' });
  });

  it('skips the entries of screens the account may not open', () => {
    // The owner went accueil → parametres → journal → module1, locked, and a reader unlocked.
    let s = openScreenState(home, 'parametres');
    s = openScreenState(s, 'journal');
    s = openModuleState(s, 'module1');
    s = { ...s, ecran: 'accueil' };
    const reader = (ecran: string) => ecran !== 'parametres' && ecran !== 'journal';
    expect(backState(s, reader)).toEqual({ ecran: 'accueil', moduleId: 'module1', history: [] });
    expect(backState({ ...s, ecran: 'aide' }, reader)?.ecran).toBe('accueil');
  });

  it('treats a missing module as the empty text when comparing entries', () => {
    expect(pushEntry([], { ecran: 'aide' }, { ecran: 'aide', moduleId: '' })).toEqual([]);
  });
});
