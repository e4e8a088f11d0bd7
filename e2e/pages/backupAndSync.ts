/** The backup and sync package controls and their dialogs, as a person uses them. */
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { TeamPage } from './teamPage';

export class BackupAndSync {
  constructor(
    private readonly page: Page,
    /** Folder where downloaded files are kept for the other profile. */
    private readonly folder: string,
  ) {}

  /** The message line of the screen in view: the settings (backups) or the team (packages). */
  message() {
    return this.page.locator('[data-testid="message-parametres"], [data-testid="message-equipe"]');
  }

  /** Sync packages are exchanged from the team screen. */
  private async openTeam(): Promise<void> {
    if (!(await this.page.getByTestId('ecran-equipe').isVisible())) await new TeamPage(this.page).open();
  }

  conflictDialog() {
    return this.page.getByTestId('modal-conflits-sync');
  }

  backupDialog() {
    return this.page.getByTestId('modal-sauvegarde');
  }

  /** Clicks a control that downloads a file and returns the file's path. */
  private async download(testId: string): Promise<string> {
    const [download] = await Promise.all([
      this.page.waitForEvent('download'),
      this.page.getByTestId(testId).click(),
    ]);
    const path = join(this.folder, download.suggestedFilename());
    await download.saveAs(path);
    return path;
  }

  async exportPackage(): Promise<string> {
    await this.openTeam();
    return this.download('btn-exporter-paquet-sync');
  }

  /** The sheet that shows what a chosen package would do, before anything is written. */
  previewDialog() {
    return this.page.getByTestId('apercu-paquet-sync');
  }

  /** Chooses a package file; a valid one opens the preview, an invalid one only gives a message. */
  async choosePackage(path: string): Promise<void> {
    await this.openTeam();
    await this.page.getByTestId('input-importer-paquet-sync').setInputFiles(path);
  }

  /** The preview's counts per module name: added, updated, deleted, conflicts. */
  async previewCounts(): Promise<Record<string, number[]>> {
    await this.previewDialog().waitFor();
    const rows = this.previewDialog().getByTestId('ligne-apercu-paquet');
    const counts: Record<string, number[]> = {};
    for (const row of await rows.all()) {
      const cells = await row.locator('td').allInnerTexts();
      counts[await row.locator('th').innerText()] = cells.map((text) => Number(text.replace(/\D/g, '')));
    }
    return counts;
  }

  /** The red deletion warnings of the preview, per module name. */
  async previewWarnings(): Promise<Record<string, string>> {
    const warnings: Record<string, string> = {};
    for (const row of await this.previewDialog().locator('tr.alerte').all()) {
      const table = await row.getAttribute('data-table');
      const text = this.previewDialog().locator(`tr.alerte-texte[data-table="${table}"]`);
      warnings[await row.locator('th').innerText()] = await text.innerText();
    }
    return warnings;
  }

  /** Clicks "Appliquer" (twice in a row with `double`) and waits for the sheet to close. */
  async applyPackage(options: { double?: boolean } = {}): Promise<void> {
    const apply = this.page.getByTestId('btn-appliquer-paquet');
    await (options.double ? apply.dblclick() : apply.click());
    await this.previewDialog().waitFor({ state: 'detached' });
  }

  async cancelPackage(): Promise<void> {
    await this.page.getByTestId('btn-annuler-paquet').click();
    await this.previewDialog().waitFor({ state: 'detached' });
  }

  /** Chooses a package and applies it from its preview. */
  async importPackage(path: string): Promise<void> {
    await this.choosePackage(path);
    await this.previewDialog().waitFor();
    await this.applyPackage();
  }

  async exportBackup(passphrase: string): Promise<string> {
    await this.page.getByTestId('btn-exporter-sauvegarde').click();
    await this.page.getByTestId('input-phrase-sauvegarde').fill(passphrase);
    return this.download('confirmer-sauvegarde');
  }

  async chooseBackup(path: string): Promise<void> {
    await this.page.getByTestId('input-restaurer-sauvegarde').setInputFiles(path);
    await this.backupDialog().waitFor();
  }

  async submitPassphrase(passphrase: string): Promise<void> {
    await this.page.getByTestId('input-phrase-sauvegarde').fill(passphrase);
    await this.page.getByTestId('confirmer-sauvegarde').click();
  }
}
