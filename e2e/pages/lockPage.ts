/** The PIN lock screen of the main device. */
import type { Page } from 'playwright-core';

export class LockPage {
  constructor(private readonly page: Page) {}

  async waitShown(): Promise<void> {
    await this.page.getByTestId('ecran-connexion').waitFor();
  }

  reason() {
    return this.page.getByTestId('raison-verrouillage');
  }

  status() {
    return this.page.getByTestId('statut-pin');
  }

  account() {
    return this.page.getByTestId('login-identifiant');
  }

  pin() {
    return this.page.getByTestId('login-pin');
  }

  error() {
    return this.page.getByTestId('erreur-connexion');
  }

  filledDots() {
    return this.page.locator('[data-testid="points-pin"] .rempli');
  }

  keyDisabled(key: string): Promise<boolean> {
    return this.page.getByTestId(`touche-pin-${key}`).isDisabled();
  }

  /** Presses keys of the on-screen keypad: digits, "effacer" or "ok". */
  async press(...keys: string[]): Promise<void> {
    for (const key of keys) await this.page.getByTestId(`touche-pin-${key}`).click();
  }

  async unlock(identifier: string | undefined, pin: string): Promise<void> {
    if (identifier !== undefined) {
      const tag = await this.account().evaluate((el) => el.tagName);
      if (tag === 'SELECT') await this.account().selectOption(identifier);
      else await this.account().fill(identifier);
    }
    await this.pin().fill(pin);
    await this.page.getByTestId('bouton-deverrouiller').click();
  }
}
