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

  async importPackage(path: string): Promise<void> {
    await this.openTeam();
    await this.page.getByTestId('input-importer-paquet-sync').setInputFiles(path);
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
