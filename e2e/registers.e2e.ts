/**
 * Registers in the running application: long imports, the documents and messages of a register,
 * the table density, and the return to a long list where the user left it.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { harnessCall, startWorkspaceSite, type WorkspaceSite } from './sites/workspaceSite';
import { DocumentsViewer } from './pages/documentsViewer';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { signInOwner } from './support/ownerSignedIn';

// WhatsApp is outside reach: the window that would open it stays closed.
const NO_POPUPS = 'window.open = () => null;';

async function ownerWithExamples(page: Page, nav = 'nav-module1'): Promise<void> {
  await signInOwner(page, { examples: true });
  await page.getByTestId(nav).click();
  await new FramePage(page).waitFor('module', 'module1');
}

describe('a register in the application', () => {
  let app: AppSite;

  beforeAll(async () => {
    app = await AppSite.start();
  }, 120_000);

  afterAll(async () => {
    await app?.close();
  });

  it('titles selection documents after the module and shares a record with its own message', async () => {
    const page = await app.open({ initScript: NO_POPUPS });
    await ownerWithExamples(page);
    const boxes = page.locator('[data-testid="liste-module1"] tbody tr[data-id] input[type="checkbox"]');
    await boxes.nth(0).check();
    await boxes.nth(1).check();
    await page.getByTestId('apercu-selection-module1').click();
    const viewer = new DocumentsViewer(page);
    await viewer.dialog.waitFor();
    expect(await viewer.dialog.getAttribute('aria-label')).toMatch(/ — Sélection \(2\)$/);
    await viewer.testId('fermer-apercu').click();

    await page.locator('[data-testid="liste-module1"] tbody tr[data-id]').first().getByText('Ouvrir').click();
    await page.getByTestId('whatsapp-module1').click();
    await expect
      .poll(() => page.getByTestId('message-info-module').innerText())
      .toContain('WhatsApp ouvert avec le récapitulatif de la fiche.');
  });

  it('opens the phone list statement in the viewer instead of saving it at once', async () => {
    const page = await app.open({ viewport: { width: 390, height: 800 }, hasTouch: true });
    await ownerWithExamples(page, 'btn-nav-module1');
    await page.getByTestId('pdf-liste-mobile-module1').click();
    const viewer = new DocumentsViewer(page);
    await viewer.dialog.waitFor();
    expect(await viewer.dialog.getAttribute('aria-label')).toMatch(/État — /);
  });

  it('keeps the viewer actions and the import control disabled while they run', async () => {
    const page = await app.open();
    await ownerWithExamples(page);
    await page.getByTestId('apercu-module1').click();
    const viewer = new DocumentsViewer(page);
    await viewer.dialog.waitFor();
    const save = viewer.testId('apercu-telecharger-pdf');
    const download = page.waitForEvent('download');
    await save.click();
    await expect.poll(() => save.isDisabled(), { interval: 20 }).toBe(true);
    expect(await viewer.testId('apercu-imprimer').isDisabled()).toBe(true);
    await download;
    await expect.poll(() => save.isDisabled()).toBe(false);
    await viewer.testId('fermer-apercu').click();

    const lines = ['code_projet;intitule_projet'];
    for (let i = 0; i < 8000; i++) lines.push(`IMP-${i};Ligne importée ${i}`);
    const control = page.getByTestId('csv-import-module1');
    const file = page.getByTestId('fichier-csv-module1');
    await file.setInputFiles({
      name: 'import.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(lines.join('\n')),
    });
    await expect.poll(() => control.getAttribute('aria-disabled'), { interval: 20 }).toBe('true');
    expect(await file.isDisabled()).toBe(true);
    await expect
      .poll(() => page.getByTestId('message-info-module').innerText(), { timeout: 40_000 })
      .toContain('8000 ligne(s) importée(s) depuis le fichier CSV.');
    expect(await control.getAttribute('aria-disabled')).toBe('false');
    await expect.poll(() => page.getByTestId('compte-module1').innerText()).toMatch(/^8003 éléments/);
  });
});

describe('a long list in the workspace', () => {
  let site: WorkspaceSite;

  beforeAll(async () => {
    site = await startWorkspaceSite();
  });

  afterAll(async () => {
    await site?.close();
  });

  it('sets the density of the whole table once the selected cell is clicked again', async () => {
    const context = await site.newContext(1280, 900);
    try {
      const first = await site.open(context);
      await harnessCall(first, 'loadExamples');
      await first.close();
      const page = await site.open(context, 'module=module1');
      const toggle = page.getByTestId('alignement-cellules-module1');
      await toggle.click();
      const label = page.getByTestId('align-cible-label');
      expect(await label.innerText()).toBe('Ligne 1 · Code convention');
      await page.locator('td.cell-align-active').click();
      expect(await label.innerText()).toBe('Cliquez sur une cellule du tableau');
      await page.getByTestId('align-pad-confort').click();
      const pads = await page
        .locator('td[data-align-pad]')
        .evaluateAll((cells) => [...new Set(cells.map((c) => c.getAttribute('data-align-pad')))]);
      expect(pads).toEqual(['confort']);
      expect(await toggle.innerText()).toBe('Alignement (1)');
    } finally {
      await context.close();
    }
  });

  it('comes back to the record that was first on screen after opening one far down the list', async () => {
    const context = await site.newContext(1280, 800);
    try {
      const first = await site.open(context);
      await harnessCall(first, 'fillProjects', 3000);
      await first.close();
      const page = await site.open(context, 'module=module1');
      await page.locator('[data-testid="liste-module1"] tbody tr[data-id]').first().waitFor();
      // Scrolled through, as a person does: the rows passed get measured on the way.
      for (let i = 0; i < 40; i++) {
        await page.mouse.wheel(0, 700);
        await page.waitForTimeout(20);
      }
      await page.waitForTimeout(200);
      const topRecord = () =>
        page.evaluate(() => {
          for (const row of document.querySelectorAll<HTMLElement>('tbody tr[data-id]')) {
            if (row.getBoundingClientRect().bottom > 0) return row.dataset.id;
          }
          return undefined;
        });
      const before = await topRecord();
      const visible = page.locator('tbody tr[data-id]').filter({ has: page.getByText('Ouvrir') });
      const rows = await visible.evaluateAll((all) =>
        all
          .filter((r) => r.getBoundingClientRect().top > 100 && r.getBoundingClientRect().bottom < 700)
          .map((r) => (r as HTMLElement).dataset.id),
      );
      await page.locator(`tbody tr[data-id="${rows[0]}"]`).getByText('Ouvrir').click();
      await page.getByTestId('fiche-module1').waitFor();
      await page.getByTestId('btn-retour-vue-module').click();
      await page.getByTestId('liste-module1').waitFor();
      await expect.poll(topRecord).toBe(before);
    } finally {
      await context.close();
    }
  });
});
