/**
 * Screenshots of the team screen with an invitation on show, at phone, tablet and desktop widths
 * in both themes, written to the folder named by TALVEK_SCREENSHOTS (skipped without it).
 */
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { TeamPage } from './pages/teamPage';
import { WizardPage } from './pages/wizardPage';

const folder = process.env.TALVEK_SCREENSHOTS;
let app: AppSite;

beforeAll(async () => {
  if (folder) app = await AppSite.start();
}, 120_000);

afterAll(async () => {
  await app?.close();
});

describe.skipIf(!folder)('team screen screenshots', () => {
  it.each([390, 800, 1280])('at %i px wide, in both themes', async (width) => {
    const page = await app.open({ viewport: { width, height: 844 }, hasTouch: width < 640 });
    await new WizardPage(page).createOwner('Chef', '246810');
    const team = new TeamPage(page);
    await team.open();
    await team.create({ nom: 'Awa Mboumba', identifiant: 'awa', pin: '135790', motDePasse: 'sesame7' });
    await team.create({
      nom: 'Bintou Ndinga',
      identifiant: 'bintou',
      pin: '864200',
      motDePasse: 'gestion1',
      role: 'gestionnaire',
    });
    await team.toggleAccess('bintou');
    await team.invite('awa');

    for (const theme of ['clair', 'sombre']) {
      await page.evaluate((t) => localStorage.setItem('talvek-theme', t), theme);
      await page.reload();
      await new FramePage(page).waitFor('accueil');
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      await team.open();
      await team.invite('awa');
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: join(folder ?? '', `equipe-${theme}-${width}.png`), fullPage: true });
    }
  });
});
