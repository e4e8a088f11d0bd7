/** Page object of the A4 document viewer, driven the way a person uses it. */
import type { Locator, Page } from 'playwright-core';

export class DocumentsViewer {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByTestId('visualiseur-a4-interne');
  }

  testId(id: string): Locator {
    return this.page.getByTestId(id);
  }

  sheet(): Locator {
    return this.testId('apercu-feuille-a4');
  }

  async pageIndicator(): Promise<string> {
    return (await this.testId('doc-page-ind').textContent()) ?? '';
  }

  async zoomText(): Promise<string> {
    return (await this.testId('doc-zoom-pct').textContent()) ?? '';
  }

  async bodyRowCount(): Promise<number> {
    return this.sheet().locator('tbody tr:not(.totaux)').count();
  }

  async next(): Promise<void> {
    await this.testId('doc-page-suiv').click();
  }

  async zoomOut(times = 1): Promise<void> {
    for (let i = 0; i < times; i++) await this.testId('doc-zoom-moins').click();
  }

  async chooseOrientation(orientation: 'portrait' | 'landscape'): Promise<void> {
    await this.testId(`orientation-apercu-${orientation}`).click();
  }

  async status(): Promise<string> {
    return (await this.testId('doc-statut').textContent()) ?? '';
  }
}
