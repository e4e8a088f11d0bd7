/** The module screen as a person sees it: what to click and what to read. */
import type { Locator, Page } from 'playwright-core';

export class WorkspaceScreen {
  constructor(
    readonly page: Page,
    readonly moduleId: string,
  ) {}

  get countLine(): Locator {
    return this.page.getByTestId(`compte-${this.moduleId}`);
  }

  get message(): Locator {
    return this.page.getByTestId('message-info-module');
  }

  get table(): Locator {
    return this.page.getByTestId(`liste-${this.moduleId}`);
  }

  /** The key figures once the whole register is read (they show "…" while its first screen shows). */
  async tileValues(): Promise<string[]> {
    const tiles = this.page.locator('.ws-tuile-valeur');
    await tiles.first().waitFor();
    await this.page.waitForFunction(() =>
      [...document.querySelectorAll('.ws-tuile-valeur')].every((t) => t.textContent !== '…'),
    );
    return tiles.allInnerTexts();
  }

  /** Texts of one column of the wide table (1 is the first field column). */
  async column(index: number): Promise<string[]> {
    return this.table.locator(`tbody tr[data-id] td:nth-child(${index + 1})`).allInnerTexts();
  }

  async search(text: string): Promise<void> {
    await this.page.getByTestId(`recherche-${this.moduleId}`).fill(text);
  }

  async filter(status: string): Promise<void> {
    await this.page.getByTestId(`filtre-${this.moduleId}`).selectOption(status);
  }

  async sortBy(heading: string): Promise<void> {
    await this.table.locator('thead th', { hasText: heading }).click();
  }

  async select(reference: string): Promise<void> {
    await this.page.getByRole('checkbox', { name: `Sélectionner ${reference}` }).check();
  }

  async openNew(): Promise<void> {
    await this.page.getByTestId(`ajouter-${this.moduleId}`).click();
  }

  field(key: string): Locator {
    return this.page.getByTestId(`champ-${key}`);
  }

  /** The field's block: label, input, hint and error. */
  fieldBlock(key: string): Locator {
    return this.page.locator('.ws-champ', { has: this.field(key) });
  }

  async fill(values: Record<string, string>): Promise<void> {
    for (const [key, value] of Object.entries(values)) {
      const input = this.field(key);
      if ((await input.evaluate((e) => e.tagName)) === 'SELECT') await input.selectOption(value);
      else await input.fill(value);
    }
  }

  async save(): Promise<void> {
    await this.page.getByTestId('bouton-enregistrer').click();
  }

  async back(): Promise<void> {
    await this.page.getByTestId('btn-retour-vue-module').click();
  }
}
