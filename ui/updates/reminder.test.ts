import { describe, expect, it } from 'vitest';
import { memoryStorage, type KeyValueStorage } from '../core/storage';
import {
  acknowledgeWelcome,
  ANCHOR_KEY,
  LAST_CHECK_KEY,
  LAST_SEEN_KEY,
  postUpdateWelcome,
  REMINDER_AFTER_MS,
  reminderDue,
  WELCOME_KEY,
} from './reminder';

const T0 = Date.UTC(2026, 11, 1);

describe('reminderDue', () => {
  it('is not due on the first start, which anchors the 30 days, and is due one millisecond after them', () => {
    const storage = memoryStorage();
    expect(reminderDue(storage, T0)).toBe(false);
    expect(storage.dump()[ANCHOR_KEY]).toBe(String(T0));
    expect(reminderDue(storage, T0 + REMINDER_AFTER_MS)).toBe(false);
    expect(reminderDue(storage, T0 + REMINDER_AFTER_MS + 1)).toBe(true);
    expect(storage.dump()[ANCHOR_KEY]).toBe(String(T0));
  });

  it('counts from the last successful check when there is one', () => {
    const storage = memoryStorage({ [ANCHOR_KEY]: '1', [LAST_CHECK_KEY]: String(T0) });
    expect(reminderDue(storage, T0 + REMINDER_AFTER_MS)).toBe(false);
    expect(reminderDue(storage, T0 + REMINDER_AFTER_MS + 1)).toBe(true);
  });

  it.each([
    ['a storage that throws', undefined],
    ['a stored anchor that is not a number', memoryStorage({ [ANCHOR_KEY]: 'hier' })],
  ])('is never due with %s', (_name, given) => {
    const broken: KeyValueStorage = given ?? {
      getItem: () => {
        throw new Error('refusé');
      },
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    expect(reminderDue(broken, T0 + 10 * REMINDER_AFTER_MS)).toBe(false);
  });
});

describe('post-update welcome', () => {
  it('greets a newer version until acknowledged, then never again', () => {
    const storage = memoryStorage({ [LAST_SEEN_KEY]: '2.1.0' });
    expect(postUpdateWelcome(storage, '2.2.0')).toBe('2.2.0');
    expect(postUpdateWelcome(storage, '2.2.0')).toBe('2.2.0');
    acknowledgeWelcome(storage, '2.2.0');
    expect(storage.dump()).toEqual({ [LAST_SEEN_KEY]: '2.2.0' });
    expect(postUpdateWelcome(storage, '2.2.0')).toBeUndefined();
  });

  it.each([
    ['a first start', {}],
    ['an older version than last seen', { [LAST_SEEN_KEY]: '2.3.0' }],
    ['the same version', { [LAST_SEEN_KEY]: '2.2.0' }],
  ])('says nothing on %s and remembers the running version', (_name, initial) => {
    const storage = memoryStorage(initial);
    expect(postUpdateWelcome(storage, '2.2.0')).toBeUndefined();
    expect(storage.dump()[LAST_SEEN_KEY]).toBe('2.2.0');
    expect(storage.dump()[WELCOME_KEY]).toBeUndefined();
  });
});
