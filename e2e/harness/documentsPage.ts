/**
 * Opens the documents harness in headless Chromium, with the Roboto faces beside it the way the
 * application build places them. Shared by the end-to-end suite and the bench.
 */
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { ROBOTO_DIRECTORY } from '../../ui/documents/fontsPlugin';
import { ROBOTO_FACES } from '../../ui/documents/robotoFaces';
import { bundleHarness, type BundledHarness } from '../support/bundle';
import { launchChromium } from '../support/chromium';
import { serveDirectory, type StaticServer } from '../support/staticServer';

export interface DocumentsHarnessPage {
  browser: Browser;
  page: Page;
  close: () => Promise<void>;
}

export async function openDocumentsHarness(): Promise<DocumentsHarnessPage> {
  let bundled: BundledHarness | undefined;
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    await server?.close();
    await bundled?.cleanup();
  };
  try {
    bundled = await bundleHarness('e2e/harness/documents-harness.tsx');
    await mkdir(join(bundled.directory, 'fonts'), { recursive: true });
    for (const file of Object.values(ROBOTO_FACES)) {
      await copyFile(join(ROBOTO_DIRECTORY, file), join(bundled.directory, 'fonts', file));
    }
    server = await serveDirectory(bundled.directory);
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    // Bundled as a library, the harness leaves React's environment check to the page.
    await page.addInitScript(() => {
      (globalThis as unknown as { process: unknown }).process = { env: { NODE_ENV: 'development' } };
    });
    page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
    await page.goto(server.url);
    await page.waitForFunction(() => (globalThis as Record<string, unknown>).documentsHarnessReady === true);
    return { browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
