import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAIN_LIMIT_MS, watchInactivity, type Expiry } from './inactivity';

class Page extends EventTarget {
  hidden = false;
  set(hidden: boolean) {
    this.hidden = hidden;
    this.dispatchEvent(new Event('visibilitychange'));
  }
}

const MINUTE = 60_000;
let inputs: EventTarget;
let page: Page;
let expired: Expiry[];
let stop: () => void;

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-11-20T09:00:00Z') });
  inputs = new EventTarget();
  page = new Page();
  expired = [];
  stop = watchInactivity({
    limitMs: MAIN_LIMIT_MS,
    activity: { last: Date.now() },
    now: () => Date.now(),
    inputs,
    page,
    onExpire: (why) => expired.push(why),
  });
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('inactivity watch', () => {
  it('locks within 15 seconds after 15 minutes without input, once', () => {
    vi.advanceTimersByTime(15 * MINUTE - 1);
    expect(expired).toEqual([]);
    vi.advanceTimersByTime(15_000);
    expect(expired).toEqual(['inactivite']);
    vi.advanceTimersByTime(5 * MINUTE);
    expect(expired).toEqual(['inactivite']);
  });

  it('restarts the count at every pointer or key input', () => {
    vi.advanceTimersByTime(10 * MINUTE);
    inputs.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(10 * MINUTE);
    inputs.dispatchEvent(new Event('pointerdown'));
    vi.advanceTimersByTime(14 * MINUTE);
    expect(expired).toEqual([]);
  });

  it('locks at once when shown again after 20 minutes hidden with its timers suspended', () => {
    page.set(true);
    vi.setSystemTime(Date.now() + 20 * MINUTE);
    page.set(false);
    expect(expired).toEqual(['arriere_plan']);
  });

  it('forgets 10 minutes hidden right after an input; the input rule locks 5 minutes later', () => {
    inputs.dispatchEvent(new Event('keydown'));
    page.set(true);
    vi.setSystemTime(Date.now() + 10 * MINUTE);
    page.set(false);
    expect(expired).toEqual([]);
    vi.advanceTimersByTime(5 * MINUTE + 15_000);
    expect(expired).toEqual(['inactivite']);
  });

  it('does nothing once removed', () => {
    stop();
    vi.advanceTimersByTime(60 * MINUTE);
    expect(expired).toEqual([]);
  });
});
