/** The audit journal screen. */
import type { Page } from 'playwright-core';

export class JournalPage {
  constructor(private readonly page: Page) {}

  async waitShown(): Promise<void> {
    await this.page.getByTestId('ecran-journal').waitFor();
  }

  rows() {
    return this.page.getByTestId('ligne-journal');
  }

  async verify(): Promise<void> {
    await this.page.getByTestId('btn-verifier-journal').click();
  }

  result() {
    return this.page.getByTestId('resultat-journal');
  }

  copyButtons() {
    return this.page.getByTestId('btn-copier-hash-journal');
  }
}
