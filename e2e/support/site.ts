/**
 * A harness site: a bundled harness entry, its static server and a headless Chromium. Tests open
 * pages on it, each in a browser context of its own or, for a single-page suite, one page at once.
 */
import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { bundleHarness, type BundledHarness } from './bundle';
import { launchChromium } from './chromium';
import { serveDirectory, type StaticServer } from './staticServer';

export interface HarnessSite {
  url: string;
  browser: Browser;
  /** A fresh browser context: empty IndexedDB and storages. */
  newContext: (options?: BrowserContextOptions) => Promise<BrowserContext>;
  /** Opens the harness in `context`, with an optional query string, once it says it is ready. */
  open: (context: BrowserContext, query?: string) => Promise<Page>;
  close: () => Promise<void>;
}

export interface HarnessOptions {
  /** Places extra files beside the bundle before it is served. */
  prepare?: (directory: string) => Promise<void>;
  /** Options of the page's browser context (viewport, downloads, …), for `openHarnessPage`. */
  context?: BrowserContextOptions;
}

/**
 * Bundles and serves `entry` and launches Chromium; a page opened on the site is ready once the
 * harness has set `globalThis[readyFlag]`.
 */
export async function startHarnessSite(
  entry: string,
  readyFlag: string,
  options: HarnessOptions = {},
): Promise<HarnessSite> {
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
    const url = server.url;
    const opened = browser;
    return {
      url,
      browser: opened,
      newContext: (contextOptions) => opened.newContext(contextOptions),
      open: async (context, query = '') => {
        const page = await context.newPage();
        page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
        await page.goto(`${url}${query ? `?${query}` : ''}`);
        await page.waitForFunction(
          (flag) => (globalThis as Record<string, unknown>)[flag] === true,
          readyFlag,
        );
        return page;
      },
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}

/** A harness site with its one page. */
export interface HarnessPage {
  browser: Browser;
  page: Page;
  url: string;
  close: () => Promise<void>;
}

/** Starts the site of `entry` and opens its one page, in a context made with `options.context`. */
export async function openHarnessPage(
  entry: string,
  readyFlag: string,
  options: HarnessOptions = {},
): Promise<HarnessPage> {
  const site = await startHarnessSite(entry, readyFlag, options);
  try {
    const page = await site.open(await site.newContext(options.context));
    return { browser: site.browser, page, url: site.url, close: site.close };
  } catch (error) {
    await site.close();
    throw error;
  }
}
