/** A person who uses only the keyboard: where the focus is, and Tab until a control is reached. */
import type { Page } from 'playwright-core';

/** What has the focus, as a test reads it. */
export interface Focused {
  tag: string;
  testId: string | null;
  text: string;
  /** The `data-testid` of the dialog the focus is in, if any. */
  dialog: string | null;
}

export class Keyboard {
  constructor(readonly page: Page) {}

  focused(): Promise<Focused> {
    return this.page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      return {
        tag: element?.tagName.toLowerCase() ?? '',
        testId: element?.getAttribute('data-testid') ?? null,
        text: (element?.innerText ?? '').trim(),
        dialog: element?.closest('[role="dialog"]')?.getAttribute('data-testid') ?? null,
      };
    });
  }

  /** Presses Tab (Shift+Tab with `backwards`) until the control is focused; answers the presses. */
  async tabTo(testId: string, options: { backwards?: boolean; max?: number } = {}): Promise<number> {
    const max = options.max ?? 60;
    for (let presses = 1; presses <= max; presses++) {
      await this.page.keyboard.press(options.backwards ? 'Shift+Tab' : 'Tab');
      if ((await this.focused()).testId === testId) return presses;
    }
    throw new Error(`« ${testId} » n'est pas atteint en ${max} appuis sur Tab.`);
  }

  /** Tabs to a field and types into it. */
  async typeInto(testId: string, text: string): Promise<void> {
    await this.tabTo(testId);
    await this.page.keyboard.type(text);
  }

  async press(key: string): Promise<void> {
    await this.page.keyboard.press(key);
  }

  /** The `data-testid` of every element Tab reaches from the focus, `count` presses on. */
  async tabStops(count: number): Promise<Focused[]> {
    const stops: Focused[] = [];
    for (let i = 0; i < count; i++) {
      await this.page.keyboard.press('Tab');
      stops.push(await this.focused());
    }
    return stops;
  }

  /** Waits until the focused element answers `check` (focus often moves a frame after a change). */
  async waitFocus(check: (focused: Focused) => boolean, what: string): Promise<Focused> {
    const deadline = Date.now() + 5_000;
    let last = await this.focused();
    while (!check(last)) {
      if (Date.now() > deadline)
        throw new Error(`Le focus devait être sur ${what}, il est sur ${JSON.stringify(last)}.`);
      await this.page.waitForTimeout(50);
      last = await this.focused();
    }
    return last;
  }
}
