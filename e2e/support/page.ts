/** Everything a browser-side check needs: a bundled harness, its server, Chromium and one page. */
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { bundleHarness, type BundledHarness } from './bundle';
import { launchChromium } from './chromium';
import { serveDirectory, type StaticServer } from './staticServer';

export interface HarnessPage {
  browser: Browser;
  page: Page;
  url: string;
  close: () => Promise<void>;
}

export interface HarnessOptions {
  /** Places extra files beside the bundle before it is served. */
  prepare?: (directory: string) => Promise<void>;
  /** Options of the page's browser context (viewport, downloads, …). */
  context?: BrowserContextOptions;
}

/**
 * Bundles and serves `entry`, opens it in headless Chromium and waits until the harness has set
 * `globalThis[readyFlag]`.
 */
export async function openHarnessPage(
  entry: string,
  readyFlag: string,
  options: HarnessOptions = {},
): Promise<HarnessPage> {
  let bundled: BundledHarness | undefined;
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    await server?.close();
    await bundled?.cleanup();
  };
  try {
    bundled = await bundleHarness(entry);
    await options.prepare?.(bundled.directory);
    server = await serveDirectory(bundled.directory);
    browser = await launchChromium();
    const page = await browser.newPage(options.context);
    page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
    await page.goto(server.url);
    await page.waitForFunction((flag) => (globalThis as Record<string, unknown>)[flag] === true, readyFlag);
    return { browser, page, url: server.url, close };
  } catch (error) {
    await close();
    throw error;
  }
}
