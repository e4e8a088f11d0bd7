/**
 * The whole application in Chromium, as its owner uses it: registers inside the frame, their
 * documents in the A4 viewer, the dashboard's summary report and the settings' orientation card.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DocumentsViewer } from './pages/documentsViewer';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { WorkspaceScreen } from './pages/workspaceScreen';
import { ownerSignedIn } from './support/ownerSignedIn';

describe('the application', () => {
  let app: AppSite;

  beforeAll(async () => {
    app = await AppSite.start();
  }, 120_000);

  afterAll(async () => {
    await app?.close();
  });

  it('keeps a register inside the frame and opens its documents in the viewer', async () => {
    const page = await ownerSignedIn(app);
    const frame = new FramePage(page);

    await page.getByTestId('bouton-parametres').click();
    await frame.waitFor('parametres');
    await page.getByTestId('btn-generer-exemples').click();
    await expect.poll(() => page.getByTestId('message-parametres').innerText()).toMatch(/exemple/i);

    await page.getByTestId('nav-module1').click();
    await frame.waitFor('module', 'module1');
    const register = new WorkspaceScreen(page, 'module1');
    expect(await register.tileValues()).toEqual(['41 600 000 FCFA', '2', '3']);

    await page.getByTestId('apercu-module1').click();
    const viewer = new DocumentsViewer(page);
    await viewer.dialog.waitFor();
    expect(await viewer.testId('apercu-feuille-a4').first().getAttribute('data-orientation')).toBe(
      'landscape',
    );
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      viewer.testId('apercu-telecharger-pdf').click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/^module1-landscape-\d+\.pdf$/);
    await expect.poll(() => viewer.status()).toContain('téléchargé');

    // Back closes the viewer first, then leaves the register.
    await page.goBack();
    await viewer.dialog.waitFor({ state: 'detached' });
    await frame.waitFor('module', 'module1');

    // The CSV round trip through the register, with the outcome in its message area.
    const [csv] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('csv-export-module1').click(),
    ]);
    await expect.poll(() => register.message.innerText()).toContain('3 ligne(s) CSV exportée(s).');
    const exported = await csv.path();
    await page.getByTestId('fichier-csv-module1').setInputFiles(exported);
    await expect.poll(() => register.message.innerText()).toMatch(/3 .*import/i);
    await expect.poll(() => register.countLine.innerText()).toMatch(/^6 /);
  });

  it('opens the summary report from the dashboard and remembers orientations from the settings', async () => {
    const page = await ownerSignedIn(app);
    const frame = new FramePage(page);

    await page.getByTestId('bouton-parametres').click();
    await frame.waitFor('parametres');
    await page.getByTestId('param-orientation-liste-portrait').click();
    expect(await page.getByTestId('message-parametres').innerText()).toContain(
      'Orientation des états récapitulatifs enregistrée : Portrait.',
    );
    expect(await page.getByTestId('param-orientation-liste-portrait').getAttribute('aria-checked')).toBe(
      'true',
    );

    await page.getByTestId('nav-accueil').click();
    await frame.waitFor('accueil');
    const report = page
      .locator('[data-testid="accueil"] button:not([disabled])', { hasText: /synth/i })
      .first();
    await report.click();
    const viewer = new DocumentsViewer(page);
    await viewer.dialog.waitFor();
    expect(await viewer.dialog.innerText()).toContain('SYNTH');
    await viewer.testId('fermer-apercu').click();
    await viewer.dialog.waitFor({ state: 'detached' });
  });

  it('asks before leaving a register form with unsaved input, and keeps the input when the user stays', async () => {
    const page = await ownerSignedIn(app);
    const frame = new FramePage(page);
    await page.getByTestId('nav-module2').click();
    await frame.waitFor('module', 'module2');
    const register = new WorkspaceScreen(page, 'module2');
    await register.openNew();
    await register.fill({ intitule_activite: 'Causerie santé maternelle à Ngabé' });

    await page.getByTestId('nav-accueil').click();
    const guard = page.getByTestId('modal-protection-nav');
    await guard.waitFor();
    await guard.getByRole('button', { name: 'Continuer la saisie' }).click();
    await guard.waitFor({ state: 'detached' });
    expect(await register.field('intitule_activite').inputValue()).toBe('Causerie santé maternelle à Ngabé');

    await page.getByTestId('nav-accueil').click();
    await page
      .getByTestId('modal-protection-nav')
      .getByRole('button', { name: 'Quitter sans enregistrer' })
      .click();
    await frame.waitFor('accueil');
  });
});
