/** Serves the workspace harness to headless Chromium, one fresh browser context per test. */
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { bundleHarness, type BundledHarness } from '../support/bundle';
import { launchChromium } from '../support/chromium';
import { serveDirectory, type StaticServer } from '../support/staticServer';
import type { WorkspaceHarness } from './workspace-harness';

export interface WorkspaceSite {
  url: string;
  browser: Browser;
  /** A fresh browser context (empty IndexedDB and local storage) at the given width. */
  newContext: (width?: number, height?: number) => Promise<BrowserContext>;
  /** Opens the harness with the given query string and waits until it is mounted. */
  open: (context: BrowserContext, query?: string) => Promise<Page>;
  close: () => Promise<void>;
}

export async function startWorkspaceSite(): Promise<WorkspaceSite> {
  let bundled: BundledHarness | undefined;
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    await server?.close();
    await bundled?.cleanup();
  };
  try {
    bundled = await bundleHarness('e2e/harness/workspace-harness.tsx');
    server = await serveDirectory(bundled.directory);
    browser = await launchChromium();
    const url = server.url;
    const b = browser;
    return {
      url,
      browser: b,
      newContext: (width = 1280, height = 800) =>
        b.newContext({ viewport: { width, height }, locale: 'fr-FR' }),
      open: async (context, query = '') => {
        const page = await context.newPage();
        page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
        await page.goto(`${url}${query ? `?${query}` : ''}`);
        await page.waitForFunction(
          () => (globalThis as Record<string, unknown>).workspaceHarnessReady === true,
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

/** Runs one harness helper inside the page. */
export function harnessCall<K extends keyof WorkspaceHarness>(
  page: Page,
  name: K,
  ...args: Parameters<WorkspaceHarness[K]>
): Promise<Awaited<ReturnType<WorkspaceHarness[K]>>> {
  return page.evaluate(
    ([fn, fnArgs]) =>
      (
        globalThis as unknown as { workspaceHarness: Record<string, (...a: unknown[]) => unknown> }
      ).workspaceHarness[fn as string]?.(...(fnArgs as unknown[])),
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<WorkspaceHarness[K]>>>;
}
