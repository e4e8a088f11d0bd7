/**
 * The wait imposed after wrong PINs on the lock screen. Five wrong PINs in a row cost nothing;
 * the fifth starts a wait of 30 s, each further wrong PIN doubles it, up to 15 minutes. A right
 * PIN clears the count.
 *
 * The count lives in the store's `meta`, not in the window's storages: it must outlive a reload
 * and a restart of the window, and it belongs with the accounts it protects. One count serves the
 * whole device, so switching accounts does not buy new attempts.
 */
import { getEntry, putEntry } from '../core/store/entries';
import type { LocalStore } from '../core/store/database';

export const WRONG_PINS_BEFORE_WAIT = 5;
export const FIRST_WAIT_MS = 30_000;
export const LONGEST_WAIT_MS = 15 * 60_000;
export const PIN_FAILURES_KEY = 'echecs_pin';

/** Wrong PINs in a row and the time (ms) of the last one. */
export interface PinFailures {
  echecs: number;
  dernier_echec: number;
}

export const NO_FAILURES: PinFailures = { echecs: 0, dernier_echec: 0 };

/** The wait that follows the given number of wrong PINs in a row. */
export function waitAfter(echecs: number): number {
  if (echecs < WRONG_PINS_BEFORE_WAIT) return 0;
  const doublings = echecs - WRONG_PINS_BEFORE_WAIT;
  // Past a few doublings the cap is reached; stop before the power grows without bound.
  if (doublings >= 16) return LONGEST_WAIT_MS;
  return Math.min(FIRST_WAIT_MS * 2 ** doublings, LONGEST_WAIT_MS);
}

/** Milliseconds still to wait at `now`; never more than the wait itself. */
export function remainingWait(failures: PinFailures, now: number): number {
  const wait = waitAfter(failures.echecs);
  return Math.min(wait, Math.max(0, wait - (now - failures.dernier_echec)));
}

/**
 * The count as seen from a clock that was set back before the last wrong PIN: the wait runs
 * again from now rather than from a time in the future, which would hold it until the clock
 * catches up (a clock corrected by a day would lock the owner out for a day).
 */
export function fromClock(failures: PinFailures, now: number): PinFailures {
  return failures.dernier_echec > now ? { ...failures, dernier_echec: now } : failures;
}

/** The stored count, brought back to the clock and written again when that changed it. */
export async function currentFailures(memory: PinFailureMemory, now: number): Promise<PinFailures> {
  const stored = await memory.read();
  const settled = fromClock(stored, now);
  if (settled !== stored) await memory.write(settled).catch(() => undefined);
  return settled;
}

/** The count after one more wrong PIN at `now`. */
export function withWrongPin(failures: PinFailures, now: number): PinFailures {
  return { echecs: failures.echecs + 1, dernier_echec: now };
}

/** "Trop de codes PIN incorrects. Réessayez dans 30 s." with the time rounded up to the second. */
export function waitMessage(remainingMs: number): string {
  const seconds = Math.max(1, Math.ceil(remainingMs / 1000));
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  const time = minutes === 0 ? `${rest} s` : rest === 0 ? `${minutes} min` : `${minutes} min ${rest} s`;
  return `Trop de codes PIN incorrects. Réessayez dans ${time}.`;
}

/** A stored count; no failure when the entry is absent or not of this shape. */
export function readFailures(value: unknown): PinFailures {
  if (typeof value !== 'object' || value === null) return NO_FAILURES;
  const { echecs, dernier_echec } = value as Record<string, unknown>;
  if (typeof echecs !== 'number' || !Number.isSafeInteger(echecs) || echecs < 0) return NO_FAILURES;
  if (typeof dernier_echec !== 'number' || !Number.isFinite(dernier_echec)) return NO_FAILURES;
  return { echecs, dernier_echec };
}

/** Where the lock screen keeps its count. */
export interface PinFailureMemory {
  read(): Promise<PinFailures>;
  write(failures: PinFailures): Promise<void>;
}

/**
 * The count kept in the store's `meta`. A count that cannot be written (a full disk) is still
 * kept by this object, so the screen holding it goes on counting.
 */
export function pinFailuresInStore(store: LocalStore): PinFailureMemory {
  let unwritten: PinFailures | undefined;
  return {
    read: async () => unwritten ?? readFailures((await getEntry(store, 'meta', PIN_FAILURES_KEY))?.valeur),
    write: async (failures) => {
      try {
        await putEntry(store, 'meta', PIN_FAILURES_KEY, failures);
        unwritten = undefined;
      } catch (error) {
        unwritten = failures;
        throw error;
      }
    },
  };
}

/** A count held in memory, for tests and when no store is given. */
export function pinFailuresInMemory(initial: PinFailures = NO_FAILURES): PinFailureMemory {
  let current = initial;
  return {
    read: () => Promise.resolve(current),
    write: (failures) => {
      current = failures;
      return Promise.resolve();
    },
  };
}
