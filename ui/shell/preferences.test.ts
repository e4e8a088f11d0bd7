import { describe, expect, it } from 'vitest';
import {
  FORM_DISPLAY_KEY,
  FORM_DISPLAY_PHONE_KEY,
  readFormDisplay,
  readTheme,
  storeFormDisplay,
  storeTheme,
} from './preferences';
import { memoryStorage, type KeyValueStorage } from '../core/storage';

const broken: KeyValueStorage = {
  getItem: () => {
    throw new DOMException('refusé', 'SecurityError');
  },
  setItem: () => {
    throw new DOMException('plein', 'QuotaExceededError');
  },
  removeItem: () => undefined,
};

describe('theme', () => {
  it.each([
    [{}, undefined, 'clair'],
    [{ 'talvek-theme-a': 'sombre' }, 'a', 'sombre'],
    [{ 'talvek-theme': 'clair', 'talvek-theme-a': 'sombre' }, 'a', 'clair'],
    [{ 'talvek-theme': 'bleu', 'talvek-theme-a': 'sombre' }, 'a', 'sombre'],
    [{ 'talvek-theme': 'bleu' }, undefined, 'clair'],
  ])('reads %j for account %s as %s', (values, account, theme) => {
    expect(readTheme(memoryStorage(values), account)).toBe(theme);
  });

  it('applies the theme chosen last on the device to every account', () => {
    const storage = memoryStorage();
    storeTheme(storage, 'sombre', 'a');
    storeTheme(storage, 'clair', 'b');
    expect(readTheme(storage, 'a')).toBe('clair');
    expect(storage.dump()).toEqual({
      'talvek-theme': 'clair',
      'talvek-theme-a': 'sombre',
      'talvek-theme-b': 'clair',
    });
  });

  it('reads "clair" and writes nothing when storage is unavailable', () => {
    expect(readTheme(broken, 'a')).toBe('clair');
    expect(() => storeTheme(broken, 'sombre', 'a')).not.toThrow();
  });
});

describe('form display', () => {
  const stored = (v: object) => JSON.stringify(v);

  it.each([
    ['nothing stored, desktop', {}, false, [44, 8]],
    ['nothing stored, phone', {}, true, [40, 2]],
    [
      'out of range',
      { [FORM_DISPLAY_KEY]: stored({ hauteurChampPx: 80, espacementLibellePx: 1 }) },
      false,
      [56, 2],
    ],
    [
      'zero and text',
      { [FORM_DISPLAY_KEY]: stored({ hauteurChampPx: 0, espacementLibellePx: '12' }) },
      false,
      [44, 8],
    ],
    ['unreadable JSON', { [FORM_DISPLAY_KEY]: '{oups' }, false, [44, 8]],
    [
      'customised desktop pair on phone',
      {
        [FORM_DISPLAY_PHONE_KEY]: stored({
          hauteurChampPx: 44,
          espacementLibellePx: 8,
          personnaliseParUtilisateur: true,
        }),
      },
      true,
      [44, 8],
    ],
  ])('%s reads as height/gap %j', (_label, values, phone, pair) => {
    const v = readFormDisplay(memoryStorage(values), phone);
    expect([v.hauteurChampPx, v.espacementLibellePx]).toEqual(pair);
  });

  it('prefers the account key over the device key', () => {
    const storage = memoryStorage({
      [FORM_DISPLAY_KEY]: stored({ hauteurChampPx: 50, espacementLibellePx: 10 }),
      [`${FORM_DISPLAY_KEY}-a`]: stored({ hauteurChampPx: 48, espacementLibellePx: 4 }),
    });
    expect(readFormDisplay(storage, false, 'a')).toEqual({ hauteurChampPx: 48, espacementLibellePx: 4 });
    expect(readFormDisplay(storage, false, 'b')).toEqual({ hauteurChampPx: 50, espacementLibellePx: 10 });
  });

  it('rewrites an unchosen desktop pair as the phone defaults on the phone layout', () => {
    const storage = memoryStorage({
      [FORM_DISPLAY_PHONE_KEY]: stored({ hauteurChampPx: 44, espacementLibellePx: 8 }),
    });
    expect(readFormDisplay(storage, true, 'a')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    const rewritten = {
      hauteurChampPx: 40,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: false,
      versionSchema: 2,
    };
    expect(JSON.parse(storage.dump()[FORM_DISPLAY_PHONE_KEY] ?? '')).toEqual(rewritten);
    expect(JSON.parse(storage.dump()[`${FORM_DISPLAY_PHONE_KEY}-a`] ?? '')).toEqual(rewritten);
  });

  it('stores limited values and carries the customised flag over', () => {
    const storage = memoryStorage({
      [FORM_DISPLAY_KEY]: stored({
        hauteurChampPx: 50,
        espacementLibellePx: 10,
        personnaliseParUtilisateur: true,
      }),
    });
    expect(storeFormDisplay(storage, false, { hauteurChampPx: 99, espacementLibellePx: 0 }, 'a')).toEqual({
      hauteurChampPx: 56,
      espacementLibellePx: 2,
    });
    const expected = {
      hauteurChampPx: 56,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: true,
      versionSchema: 2,
    };
    expect(JSON.parse(storage.dump()[FORM_DISPLAY_KEY] ?? '')).toEqual(expected);
    expect(JSON.parse(storage.dump()[`${FORM_DISPLAY_KEY}-a`] ?? '')).toEqual(expected);
  });

  it('gives the defaults when storage is unavailable', () => {
    expect(readFormDisplay(broken, true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    expect(() =>
      storeFormDisplay(broken, false, { hauteurChampPx: 48, espacementLibellePx: 6 }),
    ).not.toThrow();
  });
});
