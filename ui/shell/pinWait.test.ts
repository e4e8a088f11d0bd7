import { describe, expect, it } from 'vitest';
import { failWritesAfter } from '../test/faults';
import { openTestStore } from '../test/store';
import {
  currentFailures,
  NO_FAILURES,
  pinFailuresInStore,
  readFailures,
  remainingWait,
  waitAfter,
  waitMessage,
} from './pinWait';

describe('wait after wrong PINs in a row', () => {
  it.each([
    [0, 0],
    [4, 0],
    [5, 30_000],
    [6, 60_000],
    [9, 480_000],
    [10, 900_000],
    [11, 900_000],
    [1_000_000, 900_000],
  ])('%i wrong PINs → %i ms', (echecs, wait) => {
    expect(waitAfter(echecs)).toBe(wait);
  });

  it.each([
    ['just after the fifth', { echecs: 5, dernier_echec: 1_000 }, 1_000, 30_000],
    ['part way', { echecs: 5, dernier_echec: 1_000 }, 21_000, 10_000],
    ['over', { echecs: 5, dernier_echec: 1_000 }, 31_000, 0],
    ['four wrong', { echecs: 4, dernier_echec: 1_000 }, 1_000, 0],
    ['clock set back an hour', { echecs: 5, dernier_echec: 3_600_000 }, 0, 30_000],
  ])('remaining time, %s', (_, failures, now, remaining) => {
    expect(remainingWait(failures, now)).toBe(remaining);
  });

  it.each([
    [30_000, 'Trop de codes PIN incorrects. Réessayez dans 30 s.'],
    [29_001, 'Trop de codes PIN incorrects. Réessayez dans 30 s.'],
    [1, 'Trop de codes PIN incorrects. Réessayez dans 1 s.'],
    [60_000, 'Trop de codes PIN incorrects. Réessayez dans 1 min.'],
    [150_000, 'Trop de codes PIN incorrects. Réessayez dans 2 min 30 s.'],
    [900_000, 'Trop de codes PIN incorrects. Réessayez dans 15 min.'],
  ])('%i ms left reads %s', (ms, text) => {
    expect(waitMessage(ms)).toBe(text);
  });

  it.each([
    ['absent', undefined, NO_FAILURES],
    ['a text', 'cinq', NO_FAILURES],
    ['a negative count', { echecs: -3, dernier_echec: 5 }, NO_FAILURES],
    ['a count as text', { echecs: '7', dernier_echec: 5 }, NO_FAILURES],
    ['no time', { echecs: 7 }, NO_FAILURES],
    ['as written', { echecs: 7, dernier_echec: 5 }, { echecs: 7, dernier_echec: 5 }],
  ])('a stored count %s reads as written or as none', (_, value, expected) => {
    expect(readFailures(value)).toEqual(expected);
  });
});

describe('count in the store', () => {
  it('is seen by a new screen over the same store, as after a reload', async () => {
    const { store } = await openTestStore();
    await pinFailuresInStore(store).write({ echecs: 6, dernier_echec: 10_000 });
    expect(await pinFailuresInStore(store).read()).toEqual({ echecs: 6, dernier_echec: 10_000 });
  });

  it('brings a count from a clock set back to now and stores it so', async () => {
    const { store } = await openTestStore();
    await pinFailuresInStore(store).write({ echecs: 5, dernier_echec: 90_000_000 });
    expect(await currentFailures(pinFailuresInStore(store), 1_000)).toEqual({
      echecs: 5,
      dernier_echec: 1_000,
    });
    expect(await pinFailuresInStore(store).read()).toEqual({ echecs: 5, dernier_echec: 1_000 });
  });

  it('keeps counting in memory when the store refuses the write', async () => {
    const { store } = await openTestStore();
    const memory = pinFailuresInStore(store);
    const restore = failWritesAfter(0);
    try {
      await expect(memory.write({ echecs: 5, dernier_echec: 1 })).rejects.toThrow();
    } finally {
      restore();
    }
    expect(await memory.read()).toEqual({ echecs: 5, dernier_echec: 1 });
  });
});
