/** The "Mises à jour & Nouveautés" screen, as a person uses it. */
import type { Page } from 'playwright-core';

export class UpdatesScreen {
  constructor(private readonly page: Page) {}

  async waitShown(): Promise<void> {
    await this.page.getByTestId('ecran-mises-a-jour').waitFor();
  }

  async check(): Promise<void> {
    await this.page.getByTestId('btn-verifier-mises-a-jour').click();
    await this.page.locator('[data-testid="btn-verifier-mises-a-jour"]:not([disabled])').waitFor();
  }

  status() {
    return this.page.getByTestId('statut-verification-maj');
  }

  error() {
    return this.page.getByTestId('erreur-maj');
  }

  offer() {
    return this.page.getByTestId('carte-maj-disponible');
  }

  installButton() {
    return this.page.getByTestId('btn-installer-maj');
  }
}
