/**
 * The inactivity watch: pointer and key input mark activity; a periodic check locks after the
 * limit without input; a page hidden for the limit or longer locks as soon as it shows again,
 * because platforms suspend the timers of hidden pages.
 */

export const MAIN_LIMIT_MS = 900_000;
export const SECONDARY_LIMIT_MS = 300_000;
export const CHECK_PERIOD_MS = 15_000;

/** Why the watch ended a session. */
export type Expiry = 'inactivite' | 'arriere_plan';

/** The last-activity time, shared with the shell (which sets it at start, unlock and sign-in). */
export interface ActivityClock {
  last: number;
}

export interface WatchOptions {
  limitMs: number;
  activity: ActivityClock;
  now: () => number;
  /** Receives pointer-down and key-down events (the window). */
  inputs: EventTarget;
  /** Raises "visibilitychange" and tells whether the page is hidden (the document). */
  page: EventTarget & { readonly hidden: boolean };
  onExpire: (why: Expiry) => void;
  every?: (run: () => void, ms: number) => () => void;
}

function interval(run: () => void, ms: number): () => void {
  const id = setInterval(run, ms);
  return () => clearInterval(id);
}

/** Installs the watch; returns the function that removes it. It ends a session at most once. */
export function watchInactivity(o: WatchOptions): () => void {
  let hiddenSince: number | undefined;
  let ended = false;
  const expire = (why: Expiry) => {
    if (ended) return;
    ended = true;
    o.onExpire(why);
  };
  const touch = () => {
    o.activity.last = o.now();
  };
  const check = () => {
    if (o.now() - o.activity.last >= o.limitMs) expire('inactivite');
  };
  const visibility = () => {
    if (o.page.hidden) {
      hiddenSince = o.now();
      return;
    }
    if (hiddenSince !== undefined && o.now() - hiddenSince >= o.limitMs) expire('arriere_plan');
    hiddenSince = undefined;
  };
  o.inputs.addEventListener('pointerdown', touch, true);
  o.inputs.addEventListener('keydown', touch, true);
  o.page.addEventListener('visibilitychange', visibility);
  const stop = (o.every ?? interval)(check, CHECK_PERIOD_MS);
  return () => {
    ended = true;
    stop();
    o.inputs.removeEventListener('pointerdown', touch, true);
    o.inputs.removeEventListener('keydown', touch, true);
    o.page.removeEventListener('visibilitychange', visibility);
  };
}
