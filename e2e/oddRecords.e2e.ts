/**
 * A project that an earlier build stored with a nested value, in a real Chromium: the register
 * shows and finds it, and an encrypted backup of that store restores on another installation.
 */
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { putRecord } from './pages/storeAccess';
import { WorkspaceScreen } from './pages/workspaceScreen';
import { signInOwner } from './support/ownerSignedIn';

const PHRASE = 'baobab-2026';
/** How the nested title reads everywhere. */
const TITLE_TEXT = '{"toString":0}';

let app: AppSite;
let folder: string;

beforeAll(async () => {
  app = await AppSite.start();
  folder = await mkdtemp(join(tmpdir(), 'talvek-odd-e2e-'));
});

afterAll(async () => {
  await app?.close();
  await rm(folder, { recursive: true, force: true });
});

/** A new installation with its owner signed in; every error thrown in the page is kept. */
async function installation(owner: string): Promise<{ page: Page; frame: FramePage; errors: string[] }> {
  const page = await app.open();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await signInOwner(page, { identifier: owner });
  return { page, frame: new FramePage(page), errors };
}

async function openProjects(page: Page, frame: FramePage): Promise<WorkspaceScreen> {
  await page.getByTestId('nav-module1').click();
  await frame.waitFor('module', 'module1');
  return new WorkspaceScreen(page, 'module1');
}

async function openSettings(page: Page, frame: FramePage): Promise<void> {
  await page.getByTestId('bouton-parametres').click();
  await frame.waitFor('parametres');
}

/** Exports a backup from the settings and keeps the downloaded file; answers its path. */
async function exportBackup(page: Page): Promise<string> {
  await page.getByTestId('btn-exporter-sauvegarde').click();
  await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByTestId('confirmer-sauvegarde').click(),
  ]);
  const path = join(folder, download.suggestedFilename());
  await download.saveAs(path);
  return path;
}

async function restoreBackup(page: Page, path: string): Promise<void> {
  await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(path);
  await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
  await page.getByTestId('confirmer-sauvegarde').click();
  await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });
}

const settingsMessage = (page: Page) => page.getByTestId('message-parametres').innerText();

describe('a record stored with a nested value by an earlier build', () => {
  it('is listed and found, and goes through a backup and its restore as text', async () => {
    const a = await installation('Ahmed');
    await putRecord(a.page, 'projets_conventions_ong', {
      id: 'ancien',
      op_uuid: 'op-ancien',
      version_enregistrement: 2,
      cree_le: '2025-03-01T08:00:00.000Z',
      modifie_le: '2025-03-02T08:00:00.000Z',
      est_exemple: false,
      est_formation: false,
      code_projet: 'PRO-2025-0099',
      intitule_projet: { toString: 0 },
      enveloppe_accordee: 250000,
      statut: 'En exécution',
    });
    const register = await openProjects(a.page, a.frame);
    const row = a.page.locator('tr[data-id="ancien"]');
    await expect.poll(() => row.innerText()).toContain(TITLE_TEXT);
    await register.search('tostring');
    await expect.poll(() => register.table.locator('tbody tr[data-id]').count()).toBe(1);

    await openSettings(a.page, a.frame);
    const file = await exportBackup(a.page);
    await expect.poll(() => settingsMessage(a.page)).toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. /);

    const b = await installation('Berthe');
    await openSettings(b.page, b.frame);
    await restoreBackup(b.page, file);
    expect(await settingsMessage(b.page)).toContain('Sauvegarde restaurée : 5 module(s), 1 fiche(s).');
    await openProjects(b.page, b.frame);
    await expect.poll(() => b.page.locator('tr[data-id="ancien"]').innerText()).toContain(TITLE_TEXT);

    expect([...a.errors, ...b.errors]).toEqual([]);
  });
});
