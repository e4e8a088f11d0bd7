/** The working shell's frame: header, menu panels, side rail and phone bars. */
import type { Page } from 'playwright-core';

export class FramePage {
  constructor(private readonly page: Page) {}

  screen() {
    return this.page.locator('main.talvek-principal');
  }

  /** The key of the screen shown. */
  async current(): Promise<string | null> {
    return this.screen().getAttribute('data-ecran');
  }

  async lock(): Promise<void> {
    await this.page.getByTestId('bouton-verrouiller').click();
  }

  async openModulesPanel(): Promise<void> {
    await this.page.getByTestId('bouton-menu-mobile').click();
    await this.page.getByTestId('drawer-modules').waitFor();
  }

  panelEntries() {
    return this.page.locator('[data-testid="drawer-modules"] .talvek-entree');
  }

  async choose(testId: string): Promise<void> {
    await this.page.getByTestId(testId).click();
  }

  rail(testId: string) {
    return this.page.getByTestId(testId);
  }

  bottomBar() {
    return this.page.getByTestId('barre-navigation-bas');
  }

  contextBar() {
    return this.page.getByTestId('barre-contextuelle-ecran');
  }

  /** Waits until the shell shows the screen (and, for `module`, the module). */
  async waitFor(ecran: string, moduleId?: string): Promise<void> {
    await this.page.locator(`main.talvek-principal[data-ecran="${ecran}"]`).waitFor();
    if (moduleId) await this.page.getByTestId(`ecran-module-${moduleId}`).waitFor();
  }

  /**
   * The browser's back, resolved once the shell has answered it: the application's own listener
   * runs first in the popstate dispatch, then the screen it may choose renders before `settled`.
   */
  async back(): Promise<void> {
    await this.page.evaluate(() => {
      const page = window as unknown as { popped?: Promise<void> };
      page.popped = new Promise((resolve) => addEventListener('popstate', () => resolve(), { once: true }));
    });
    await this.page.goBack();
    await this.page.evaluate(() => (window as unknown as { popped?: Promise<void> }).popped);
    await this.settled();
  }

  /**
   * Resolves once the page has handled what was queued before: two rounds of posted messages, the
   * task source of the interface's renders. Works under an installed fake clock as well.
   */
  async settled(): Promise<void> {
    await this.page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          const channel = new MessageChannel();
          let hops = 0;
          channel.port1.onmessage = () => {
            if (++hops === 2) resolve();
            else channel.port2.postMessage(null);
          };
          channel.port2.postMessage(null);
        }),
    );
  }
}
