/**
 * Help and About in a real Chromium over the built application: topics, the guide in the viewer
 * and saved as a PDF, the About screen. Screenshots of these screens: `bench/screenshots.ts`.
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { WizardPage } from './pages/wizardPage';

let app: AppSite;
let work: string;

beforeAll(async () => {
  app = await AppSite.start();
  work = await mkdtemp(join(tmpdir(), 'talvek-aide-'));
});

afterAll(async () => {
  await app?.close();
  await rm(work, { recursive: true, force: true });
});

/** Opens a screen from the side rail, or from the "Plus" panel on a phone. */
async function open(page: Page, ecran: 'formation' | 'aide' | 'apropos', phone: boolean): Promise<void> {
  const frame = new FramePage(page);
  if (phone) {
    const entry = { formation: 'Formation', aide: 'Aide interactive', apropos: 'À propos' }[ecran];
    await frame.openModulesPanel();
    await page.getByTestId('drawer-modules').getByRole('button', { name: entry, exact: true }).click();
  } else {
    await frame.choose(`nav-${ecran}`);
  }
  await frame.waitFor(ecran);
}

describe('help and About', () => {
  it('shows the topics, opens a module from its topic and saves the guide as a PDF', async () => {
    const page = await app.open();
    await new WizardPage(page).createOwner('Chef', '246810');
    await open(page, 'aide', false);

    await page.getByTestId('aide-demarrage').waitFor();
    expect(await page.getByTestId('aide-ouvrir-mises-a-jour').count()).toBe(1);
    await page.getByTestId('aide-sujet-module5').click();
    const topic = page.getByTestId('aide-module-module5');
    expect(await topic.locator('li').count()).toBe(4);
    expect(await topic.innerText()).toContain('Document associé : État de reddition financière bailleur');

    await page.getByTestId('btn-pdf-aide').click();
    const viewer = page.getByTestId('visualiseur-a4-interne');
    await viewer.waitFor();
    expect(await viewer.getAttribute('aria-label')).toBe(
      "Visualiseur PDF A4 : Guide d'utilisation hors ligne — TALVEK Ombrel Pro",
    );
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('apercu-telecharger-pdf').click(),
    ]);
    expect(download.suggestedFilename()).toBe('Guide-Aide-ong.pdf');
    const path = join(work, 'guide.pdf');
    await download.saveAs(path);
    const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(text).toContain('1. Travail 100 % hors ligne et données sur votre appareil');
    expect(text).toContain('Module : Décaissements, Justificatifs & Reddition (Tranche ou dépense projet)');
    await page.getByTestId('fermer-apercu').click();

    await page.getByRole('button', { name: 'Ouvrir Décaissements, Justificatifs & Reddition' }).click();
    await new FramePage(page).waitFor('module', 'module5');

    await open(page, 'apropos', false);
    const about = page.getByTestId('ecran-apropos');
    expect(await about.innerText()).toContain('Version publique : 2.1.0');
    await page.getByTestId('btn-apropos-mises-a-jour').click();
    await new FramePage(page).waitFor('mises_a_jour');
  });
});
