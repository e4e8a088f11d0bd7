/**
 * The gentle 30-day reminder to look for updates, and the welcome shown once after a new version
 * was installed. Both live in the device's local storage; a storage that cannot be read or written
 * never raises a reminder.
 */
import { compareVersions } from './versions';
import { readKey, removeKey, writeKey, type KeyValueStorage } from '../core/storage';

export const LAST_CHECK_KEY = 'talvek-last-update-check-ms';
export const ANCHOR_KEY = 'talvek-update-anchor-init-ms';
export const LAST_SEEN_KEY = 'talvek-last-seen-app-version';
export const WELCOME_KEY = 'talvek-post-update-welcome-version';

/** 30 days: the reminder is due only once more than this has passed. */
export const REMINDER_AFTER_MS = 2592000000;

/** How often the shell looks again whether the reminder is due. */
export const REMINDER_REFRESH_MS = 60000;

function positive(value: string | null): number | undefined {
  if (value === null) return undefined;
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

/** True when a check is due: more than 30 days after the last check, or after the first evaluation. */
export function reminderDue(storage: KeyValueStorage | undefined, now: number): boolean {
  if (!storage) return false;
  try {
    const last = positive(storage.getItem(LAST_CHECK_KEY));
    if (last !== undefined) return now - last > REMINDER_AFTER_MS;
    const anchorText = storage.getItem(ANCHOR_KEY);
    if (anchorText === null) {
      storage.setItem(ANCHOR_KEY, String(now));
      return false;
    }
    const anchor = positive(anchorText);
    return anchor !== undefined && now - anchor > REMINDER_AFTER_MS;
  } catch {
    return false;
  }
}

/** The version whose welcome card is to be shown, or undefined; evaluated once at start-up. */
export function postUpdateWelcome(storage: KeyValueStorage | undefined, running: string): string | undefined {
  if (readKey(storage, WELCOME_KEY) === running) return running;
  const lastSeen = readKey(storage, LAST_SEEN_KEY);
  if (lastSeen !== null && lastSeen !== running && compareVersions(running, lastSeen) > 0) {
    writeKey(storage, WELCOME_KEY, running);
    writeKey(storage, LAST_SEEN_KEY, running);
    return running;
  }
  writeKey(storage, LAST_SEEN_KEY, running);
  return undefined;
}

/** The user has seen the welcome: it does not come back. */
export function acknowledgeWelcome(storage: KeyValueStorage | undefined, running: string): void {
  removeKey(storage, WELCOME_KEY);
  writeKey(storage, LAST_SEEN_KEY, running);
}
