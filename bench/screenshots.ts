/**
 * Screenshots of the screens for a person to look at, at phone, tablet and desktop widths and in
 * both themes: the shell (dashboard, settings, lock), the team screen with an invitation on show,
 * and the training, help and About screens. Nothing is asserted: the suites check these screens.
 *
 *   npx tsx bench/screenshots.ts <folder> [shell] [team] [help]
 *
 * With no set named, all three are taken.
 */
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { FramePage } from '../e2e/pages/framePage';
import { LockPage } from '../e2e/pages/lockPage';
import { TeamPage } from '../e2e/pages/teamPage';
import { TrainingPage } from '../e2e/pages/trainingPage';
import { AppSite } from '../e2e/sites/appSite';
import { ownerSignedIn } from '../e2e/support/ownerSignedIn';

type Shot = (page: Page, name: string, width: number) => Promise<void>;

/** Reloads the page in `theme` and waits for the dashboard in it. */
async function inTheme(page: Page, theme: string): Promise<void> {
  await page.evaluate((t) => localStorage.setItem('talvek-theme', t), theme);
  await page.reload();
  await new FramePage(page).waitFor('accueil');
  const shown = await page.evaluate(() => document.documentElement.dataset.theme);
  if (shown !== theme) throw new Error(`theme ${theme} asked, ${String(shown)} shown`);
}

/** The lock screen, the dashboard and the settings. */
async function shellScreens(app: AppSite, shot: Shot): Promise<void> {
  for (const width of [390, 800, 1280]) {
    const page = await ownerSignedIn(app, {
      viewport: { width, height: 844 },
      hasTouch: width < 640,
      identifier: 'Chef',
      examples: true,
    });
    const frame = new FramePage(page);
    for (const theme of ['clair', 'sombre']) {
      await inTheme(page, theme);
      await shot(page, `accueil-${theme}`, width);

      if (width < 640) {
        await frame.choose('btn-nav-plus');
        await frame.choose('drawer-plus-parametres');
      } else {
        await page.getByTestId('bouton-parametres').click();
      }
      await frame.waitFor('parametres');
      await shot(page, `parametres-${theme}`, width);

      await frame.lock();
      const lock = new LockPage(page);
      await lock.waitShown();
      await lock.press('1', '2');
      await shot(page, `verrou-${theme}`, width);
      await lock.unlock('chef', '246810');
      await frame.waitFor('accueil');
    }
  }
}

/** The team screen with two collaborators and an invitation on show. */
async function teamScreens(app: AppSite, shot: Shot): Promise<void> {
  for (const width of [390, 800, 1280]) {
    const page = await ownerSignedIn(app, {
      viewport: { width, height: 844 },
      hasTouch: width < 640,
      identifier: 'Chef',
    });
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
      await inTheme(page, theme);
      await team.open();
      await team.invite('awa');
      await page.evaluate(() => window.scrollTo(0, 0));
      await shot(page, `equipe-${theme}`, width);
    }
  }
}

/** Opens a screen from the side rail, or from the "Plus" panel on a phone. */
async function openScreen(
  page: Page,
  ecran: 'formation' | 'aide' | 'apropos',
  phone: boolean,
): Promise<void> {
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

/** Training (with its certificates and training mode), help and About. */
async function helpScreens(app: AppSite, shot: Shot): Promise<void> {
  for (const width of [390, 1280]) {
    const phone = width < 640;
    const page = await ownerSignedIn(app, {
      viewport: { width, height: 844 },
      hasTouch: phone,
      identifier: 'Chef',
    });

    await openScreen(page, 'formation', phone);
    const training = new TrainingPage(page);
    for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
      await training.evaluate(id, id === 'module2' ? 4 : 5);
      await training
        .state(id)
        .filter({ hasText: /^Réussi$/ })
        .waitFor();
    }
    await page.getByTestId('evaluer-module3').click();
    await shot(page, 'formation', width);
    await page.getByRole('button', { name: 'Annuler' }).click();
    await page.getByTestId('certificat-module2').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    // The certificate's sheet is drawn a moment after the viewer opens.
    await page.waitForTimeout(300);
    await shot(page, 'certificat', width);
    await page.getByTestId('fermer-apercu').click();
    await page.getByTestId('entrainer-module1').click();
    await page.getByTestId('banniere-mode-formation').waitFor();
    await shot(page, 'mode-formation', width);
    await page.getByTestId('btn-quitter-mode-formation').click();

    await openScreen(page, 'aide', phone);
    await shot(page, 'aide', width);
    await page.getByTestId('aide-sujet-module3').click();
    await shot(page, 'aide-module', width);
    await openScreen(page, 'apropos', phone);
    await shot(page, 'apropos', width);
  }
}

const SETS = { shell: shellScreens, team: teamScreens, help: helpScreens };

const [target, ...asked] = process.argv.slice(2);
if (!target || asked.some((name) => !(name in SETS))) {
  console.error('usage: npx tsx bench/screenshots.ts <folder> [shell] [team] [help]');
  process.exit(2);
}
const folder = resolve(target);
await mkdir(folder, { recursive: true });
const shot: Shot = async (page, name, width) => {
  await page.screenshot({ path: join(folder, `${name}-${width}.png`), fullPage: true });
};
const app = await AppSite.start();
try {
  for (const name of asked.length > 0 ? asked : Object.keys(SETS)) {
    await SETS[name as keyof typeof SETS](app, shot);
    console.log(`${name}: written to ${folder}`);
  }
} finally {
  await app.close();
}
