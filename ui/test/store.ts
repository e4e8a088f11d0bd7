/** A fresh in-memory database per test, with a clock and identifiers the test controls. */
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { open, type LocalStore } from '../core/store/database';

export interface TestClock {
  now: () => Date;
  set: (iso: string) => void;
  advance: (ms: number) => void;
}

/** A clock that stands still until the test moves it. */
export function testClock(start = '2026-11-20T09:15:42.518Z'): TestClock {
  let current = new Date(start).getTime();
  return {
    now: () => new Date(current),
    set: (iso) => {
      current = new Date(iso).getTime();
    },
    advance: (ms) => {
      current += ms;
    },
  };
}

/** UUID-shaped identifiers numbered from 1, so tests can predict them. */
export function sequentialIds(): () => string {
  let n = 0;
  return () => `00000000-0000-4000-8000-${String(++n).padStart(12, '0')}`;
}

export interface TestStore {
  store: LocalStore;
  clock: TestClock;
  factory: IDBFactory;
}

/** Opens the application's database in a new, empty in-memory factory. */
export async function openTestStore(
  options: { start?: string; newId?: () => string } = {},
): Promise<TestStore> {
  const factory = new IDBFactory();
  const clock = testClock(options.start);
  const store = await open({ factory, now: clock.now, newId: options.newId ?? sequentialIds() });
  return { store, clock, factory };
}
