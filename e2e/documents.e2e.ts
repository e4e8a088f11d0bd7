import { execFileSync } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DocumentsViewer } from './pages/documentsViewer';
import { openDocumentsSite, type DocumentsSite } from './sites/documentsSite';

let harness: DocumentsSite;
let browser: Browser;
let page: Page;
let viewer: DocumentsViewer;
const work = join('/tmp', `talvek-documents-${process.pid}`);

beforeAll(async () => {
  await mkdir(work, { recursive: true });
  harness = await openDocumentsSite();
  ({ browser, page } = harness);
  viewer = new DocumentsViewer(page);
});

afterAll(async () => {
  await harness?.close();
  await rm(work, { recursive: true, force: true });
});

async function show(kind: 'fiche' | 'liste' | 'vierge', count?: number): Promise<void> {
  await page.evaluate(
    ([k, n]) =>
      (
        globalThis as unknown as { documentsHarness: { show: (k: string, n?: number) => void } }
      ).documentsHarness.show(k as string, n as number | undefined),
    [kind, count] as const,
  );
  await viewer.dialog.waitFor();
}

async function savePdf(): Promise<{ name: string; path: string }> {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    viewer.testId('apercu-telecharger-pdf').click(),
  ]);
  const path = join(work, download.suggestedFilename());
  await download.saveAs(path);
  return { name: download.suggestedFilename(), path };
}

function pdfText(path: string): string {
  return execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
}

// Each scenario is one document in the viewer, step by step: a step starts where the previous one
// left the viewer (its orientation, zoom and open menu).
describe.sequential('scenario: a 40-row list statement in the A4 viewer, from paging to closing', () => {
  it('pages a 40-row list statement 18/18/4 in portrait, with totals and signature on the last page only', async () => {
    await show('liste', 40);
    expect(await viewer.sheet().getAttribute('data-orientation')).toBe('landscape');
    expect(await viewer.pageIndicator()).toBe('Page 1 sur 4');
    await viewer.next();
    await viewer.chooseOrientation('portrait');
    expect(await viewer.sheet().getAttribute('data-orientation')).toBe('portrait');
    expect(await viewer.pageIndicator()).toBe('Page 1 sur 3');
    expect(await viewer.testId('doc-zoom-fit').getAttribute('class')).toContain('actif');
    expect(await viewer.testId('doc-page-prec').isDisabled()).toBe(true);

    const seen: number[] = [];
    for (let i = 0; i < 3; i++) {
      seen.push(await viewer.bodyRowCount());
      const last = i === 2;
      expect(await viewer.testId('apercu-ligne-totaux').count()).toBe(last ? 1 : 0);
      expect(await viewer.testId('apercu-signature').count()).toBe(last ? 1 : 0);
      if (!last) await viewer.next();
    }
    expect(seen).toEqual([18, 18, 4]);
    expect(await viewer.testId('doc-page-suiv').isDisabled()).toBe(true);
    expect(await viewer.testId('apercu-ligne-totaux').textContent()).toContain('TOTAL (40)');
    await page.screenshot({ path: '/tmp/talvek-viewer-liste-portrait.png' });
  });

  it('zooms out by steps down to the floor, and back to the width fit', async () => {
    expect(await viewer.zoomText()).toBe('100 %');
    await viewer.zoomOut(5);
    expect(await viewer.zoomText()).toBe('40 %');
    await viewer.zoomOut(3);
    expect(await viewer.zoomText()).toBe('20 %');
    const frame = await viewer.sheet().boundingBox();
    expect(Math.round(frame?.width ?? 0)).toBe(Math.round(794 * 0.2));
    await viewer.testId('doc-zoom-fit').click();
    expect(await viewer.zoomText()).toBe('100 %');
  });

  it('saves the list statement as a PDF download named after the module, orientation and time', async () => {
    const saved = await savePdf();
    expect(saved.name).toMatch(/^module1-portrait-\d{13}\.pdf$/);
    expect((await readFile(saved.path)).subarray(0, 5).toString()).toBe('%PDF-');
    await expect
      .poll(() => viewer.status())
      .toBe(`Fichier « ${saved.name} » téléchargé. (Portrait (A4 vertical))`);
    const text = pdfText(saved.path);
    expect(text).toContain('ÉTAT — PROJETS, CONVENTIONS & BAILLEURS');
    expect(text).toContain('TOTAL (40)');
    expect(text).toMatch(/A4 Portrait · Page 1 sur \d/);
    const fonts = execFileSync('pdffonts', [saved.path], { encoding: 'utf8' });
    expect(fonts).toMatch(/Roboto-Regular .* yes /);
    expect(fonts).toMatch(/Roboto-Medium .* yes /);
  });

  it('prints through the hidden frame and numbers the printed pages', async () => {
    await viewer.testId('apercu-imprimer').click();
    await expect
      .poll(() => viewer.status())
      .toBe("Aperçu d'impression A4 envoyé vers l'imprimante. (Portrait (A4 vertical))");
    // The print page itself, printed by the engine: each sheet carries its number and the count.
    const html = await page.evaluate(() =>
      (
        globalThis as unknown as { documentsHarness: { printPage: (k: string) => string } }
      ).documentsHarness.printPage('liste'),
    );
    const printed = await browser.newPage();
    await printed.setContent(html);
    const path = join(work, 'impression.pdf');
    await writeFile(path, await printed.pdf({ preferCSSPageSize: true }));
    await printed.close();
    const text = pdfText(path);
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1]);
    expect(pages).toBeGreaterThan(1);
    expect(text).toContain(`A4 Portrait · Page 2 sur ${pages}`);
    expect(text).not.toContain('Page 1 sur 1');
  });

  it('closes on Escape, the overflow menu first', async () => {
    await viewer.testId('doc-menu-plus-actions').click();
    await viewer.testId('apercu-ouvrir-externe').waitFor();
    await page.keyboard.press('Escape');
    expect(await viewer.testId('apercu-ouvrir-externe').count()).toBe(0);
    expect(await viewer.dialog.count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(await viewer.dialog.count()).toBe(0);
  });
});

describe.sequential(
  'scenario: a record sheet in the A4 viewer, saved, then closed by the back action',
  () => {
    it('shows a record sheet as one page in both orientations and saves it', async () => {
      await show('fiche', 3);
      expect(await viewer.pageIndicator()).toBe('Page 1 sur 1');
      await viewer.chooseOrientation('landscape');
      expect(await viewer.sheet().getAttribute('data-orientation')).toBe('landscape');
      expect(await viewer.pageIndicator()).toBe('Page 1 sur 1');
      expect(await viewer.testId('apercu-partager').count()).toBe(1);
      const saved = await savePdf();
      expect(saved.name).toMatch(/^module1-landscape-\d{13}\.pdf$/);
      const text = pdfText(saved.path);
      expect(text).toContain('PROJET FINANCÉ');
      expect(text).toContain('PRO-2026-0001');
      await page.screenshot({ path: '/tmp/talvek-viewer-fiche-paysage.png' });
    });

    it("takes the shell's back action: cancels the event, marks it handled and closes", async () => {
      const outcome = await page.evaluate(() => {
        const event = new Event('talvek-back-viewer', { cancelable: true });
        window.dispatchEvent(event);
        return {
          cancelled: event.defaultPrevented,
          handled: (window as unknown as { __talvekBackHandled?: boolean }).__talvekBackHandled,
        };
      });
      expect(outcome).toEqual({ cancelled: true, handled: true });
      await viewer.dialog.waitFor({ state: 'detached' });
    });
  },
);

describe('documents opened on their own', () => {
  it('shows a blank form with numbered rows and saves it under its own name', async () => {
    await show('vierge');
    expect(await viewer.bodyRowCount()).toBe(10);
    const headings = await viewer.sheet().locator('th').allTextContents();
    expect(headings[0]).toBe('Repère');
    expect(headings.slice(-2)).toEqual(['Reporté', 'Réf. app']);
    const saved = await savePdf();
    expect(saved.name).toMatch(/^fiche-vierge-module1-landscape-\d{13}\.pdf$/);
    expect(pdfText(saved.path)).toContain('FICHE DE SAISIE VIERGE');
    await page.screenshot({ path: '/tmp/talvek-viewer-vierge.png' });
    await viewer.testId('doc-btn-retour').click();
  });

  it('exports the records as CSV and imports the file back unchanged', async () => {
    await show('liste', 3);
    await viewer.testId('fermer-apercu').click();
    const before = await page.evaluate(() =>
      (
        globalThis as unknown as { documentsHarness: { firstRecord: () => unknown } }
      ).documentsHarness.firstRecord(),
    );
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('harness-export-csv').click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/^module1-\d{2}-\d{2}-\d{4}\.csv$/);
    const path = join(work, download.suggestedFilename());
    await download.saveAs(path);
    const bytes = await readFile(path);
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    await expect
      .poll(() => page.getByTestId('harness-message').textContent())
      .toMatch(/^3 ligne\(s\) CSV exportée\(s\)\. /);

    await page.getByTestId('harness-import-csv').setInputFiles(path);
    await expect
      .poll(() => page.getByTestId('harness-message').textContent())
      .toBe('3 ligne(s) importée(s) depuis le fichier CSV.');
    const after = (await page.evaluate(() =>
      (
        globalThis as unknown as { documentsHarness: { firstRecord: () => unknown } }
      ).documentsHarness.firstRecord(),
    )) as Record<string, unknown>;
    const values: Record<string, unknown> = { ...(before as Record<string, unknown>) };
    delete values.id;
    expect(after).toMatchObject(values);
    expect(after.est_exemple).toBe(false);
  });
});
