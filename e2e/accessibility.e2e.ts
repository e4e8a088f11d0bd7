/**
 * axe-core's automatic rules on every face of the interface, on a desktop and on a phone: the
 * set-up wizard, the dashboard, a register, its form, the A4 viewer, the settings and the backup
 * dialog, the team screen and the conflict dialog, the journal, the training, help, About, the lock
 * screen, and the phone's team sign-in page. Each face must show no violation at all.
 */
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { axeViolations, type Violation } from './pages/axeAudit';
import { BackupAndSync } from './pages/backupAndSync';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { WizardPage } from './pages/wizardPage';

let app: AppSite;
let folder: string;

beforeAll(async () => {
  app = await AppSite.start();
  folder = await mkdtemp(join(tmpdir(), 'talvek-axe-'));
});

afterAll(async () => {
  await app?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

/** The violations of each face, keyed by its name, so that a failure names the face and the rule. */
class Audit {
  readonly found: Record<string, Violation[]> = {};

  constructor(private readonly page: Page) {}

  async face(name: string): Promise<void> {
    // Animations and fonts settle before the colours are measured.
    await this.page.waitForTimeout(150);
    const violations = await axeViolations(this.page);
    if (violations.length > 0) this.found[name] = violations;
  }
}

/** Opens a secondary screen: the side rail on desktops, the "Modules" panel on phones. */
async function openScreen(page: Page, phone: boolean, ecran: string): Promise<void> {
  if (phone) {
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId(`drawer-${ecran}`).click();
  } else if (ecran === 'parametres') {
    await page.getByTestId('bouton-parametres').click();
  } else {
    await page.getByTestId(`nav-${ecran}`).click();
  }
  await new FramePage(page).waitFor(ecran);
}

/** A package of this installation where one record differs at the same version: a conflict. */
async function conflictingPackage(exported: string): Promise<string> {
  const parsed = JSON.parse(await readFile(exported, 'utf8')) as {
    tables: Record<string, Record<string, unknown>[]>;
  };
  const records = Object.values(parsed.tables).find((list) => list.length > 0);
  if (!records?.[0]) throw new Error('Le paquet exporté ne contient aucune fiche.');
  records[0].observations = 'Version modifiée sur un autre appareil';
  const path = join(folder, `conflit-${Date.now()}.json`);
  await writeFile(path, JSON.stringify(parsed, null, 2));
  return path;
}

describe('automatic accessibility rules', () => {
  it('are really run: a page with a nameless button and an image without text is refused', async () => {
    const page = await app.open();
    await page.setContent(
      '<!doctype html><html lang="fr"><head><title>t</title></head><body><main><h1>t</h1>' +
        '<button></button><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw="></main></body></html>',
    );
    const ids = (await axeViolations(page)).map((v) => v.id).sort();
    expect(ids).toEqual(['button-name', 'image-alt']);
  });

  it.each([
    ['desktop', 1280, 800],
    ['phone', 390, 844],
  ])(
    'finds no violation on any face (%s)',
    async (_name, width, height) => {
      const phone = width < 640;
      const page = await app.open({ viewport: { width, height }, hasTouch: phone });
      const audit = new Audit(page);
      const frame = new FramePage(page);

      await new WizardPage(page).waitShown();
      await audit.face('assistant');
      await new WizardPage(page).createOwner('chef', '246810');
      await page.getByTestId('charger-exemples-accueil').click();
      await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();
      await audit.face('tableau de bord');

      await page.getByTestId('acces-module1').click();
      await page.getByTestId('liste-module1').waitFor();
      await audit.face('registre');
      await page.getByTestId('ajouter-module1').click();
      await page.getByTestId('bouton-enregistrer').waitFor();
      await audit.face('formulaire');
      await page.getByTestId('btn-retour-vue-module').click();
      await page.getByTestId('liste-module1').waitFor();
      await page.getByTestId(phone ? 'pdf-liste-mobile-module1' : 'apercu-module1').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor();
      await audit.face('visualiseur A4');
      await page.keyboard.press('Escape');
      await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });

      await openScreen(page, phone, 'parametres');
      await audit.face('paramètres');
      await page.getByTestId('btn-exporter-sauvegarde').click();
      await page.getByTestId('modal-sauvegarde').waitFor();
      await audit.face('sauvegarde chiffrée');
      await page.keyboard.press('Escape');
      await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });

      await openScreen(page, phone, 'equipe');
      await audit.face('équipe');
      const files = new BackupAndSync(page, folder);
      await files.importPackage(await conflictingPackage(await files.exportPackage()));
      await files.conflictDialog().waitFor();
      await audit.face('conflit de synchronisation');
      await page.keyboard.press('Escape');
      await files.conflictDialog().waitFor({ state: 'detached' });

      for (const [ecran, name] of [
        ['journal', "journal d'audit"],
        ['formation', 'formation'],
        ['aide', 'aide'],
        ['apropos', 'à propos'],
      ] as const) {
        await openScreen(page, phone, ecran);
        await audit.face(name);
      }

      await frame.lock();
      await page.getByTestId('ecran-connexion').waitFor();
      await audit.face('verrouillage');

      const joining = await app.open({ viewport: { width, height }, hasTouch: phone });
      await joining.goto(`${app.url}?invite=123456`);
      await joining.getByTestId('ecran-rejoindre-equipe').waitFor();
      const signIn = new Audit(joining);
      await signIn.face('connexion équipe');

      expect({ ...audit.found, ...signIn.found }).toEqual({});
    },
    240_000,
  );
});
