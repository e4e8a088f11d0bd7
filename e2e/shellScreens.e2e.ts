/**
 * Screenshots of the lock screen, the dashboard and the settings at phone, tablet and desktop
 * widths in both themes, written to the folder named by TALVEK_SCREENSHOTS (skipped without it).
 */
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FramePage } from './pages/framePage';
import { LockPage } from './pages/lockPage';
import { AppSite } from './sites/appSite';
import { WizardPage } from './pages/wizardPage';

const folder = process.env.TALVEK_SCREENSHOTS;
let app: AppSite;

beforeAll(async () => {
  if (folder) app = await AppSite.start();
});

afterAll(async () => {
  await app?.close();
});

describe.skipIf(!folder)('shell screenshots', () => {
  it.each([390, 800, 1280])('at %i px wide, in both themes', async (width) => {
    const page = await app.open({ viewport: { width, height: 844 }, hasTouch: width < 640 });
    await new WizardPage(page).createOwner('Chef', '246810');
    await page.getByTestId('charger-exemples-accueil').click();
    await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();
    const frame = new FramePage(page);
    const shot = (name: string) =>
      page.screenshot({ path: join(folder ?? '', `${name}-${width}.png`), fullPage: true });

    for (const theme of ['clair', 'sombre']) {
      await page.evaluate((t) => localStorage.setItem('talvek-theme', t), theme);
      await page.reload();
      await frame.waitFor('accueil');
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      await shot(`accueil-${theme}`);

      if (width < 640) {
        await frame.choose('btn-nav-plus');
        await frame.choose('drawer-plus-parametres');
      } else {
        await page.getByTestId('bouton-parametres').click();
      }
      await frame.waitFor('parametres');
      await shot(`parametres-${theme}`);

      await frame.lock();
      const lock = new LockPage(page);
      await lock.waitShown();
      await lock.press('1', '2');
      await shot(`verrou-${theme}`);
      await lock.unlock('chef', '246810');
      await frame.waitFor('accueil');
    }
  });
});
