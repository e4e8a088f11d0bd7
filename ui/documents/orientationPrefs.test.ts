import { describe, expect, it } from 'vitest';
import { memoryStorage, type KeyValueStorage } from '../core/storage';
import { ORIENTATION_KEY, readOrientations, resetOrientations, setOrientation } from './orientationPrefs';

const fail = (): never => {
  throw new Error('refusé');
};
const refusing: KeyValueStorage = { getItem: fail, setItem: fail, removeItem: fail };

describe('orientation preferences', () => {
  it.each([
    ['nothing stored', {}],
    ['unparsable text', { [ORIENTATION_KEY]: '{oops' }],
    ['a non-object', { [ORIENTATION_KEY]: '"landscape"' }],
  ])('reads the defaults with %s', (_, initial) => {
    expect(readOrientations(memoryStorage(initial))).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'landscape',
      contrat: 'portrait',
      derniere: 'portrait',
    });
  });

  it('replaces only the invalid stored values by their defaults', () => {
    const storage = memoryStorage({
      [ORIENTATION_KEY]: JSON.stringify({ fiche: 'paysage', liste: 'portrait' }),
    });
    expect(readOrientations(storage)).toMatchObject({
      fiche: 'portrait',
      liste: 'portrait',
      vierge: 'landscape',
    });
  });

  it('writes all five keys on a change, and a reset brings the defaults back', () => {
    const storage = memoryStorage();
    setOrientation('vierge', 'portrait', storage);
    expect(JSON.parse(storage.dump()[ORIENTATION_KEY] ?? '')).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'portrait',
      contrat: 'portrait',
      derniere: 'portrait',
    });
    setOrientation('fiche', 'landscape', storage);
    expect(readOrientations(storage)).toMatchObject({ fiche: 'landscape', derniere: 'landscape' });
    expect(resetOrientations(storage)).toMatchObject({ vierge: 'landscape', derniere: 'portrait' });
    expect(ORIENTATION_KEY in storage.dump()).toBe(false);
  });

  it('keeps the new choice for the running screen when the storage refuses', () => {
    expect(readOrientations(refusing).liste).toBe('landscape');
    expect(setOrientation('liste', 'portrait', refusing)).toMatchObject({
      liste: 'portrait',
      derniere: 'portrait',
    });
  });
});
