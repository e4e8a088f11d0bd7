/**
 * Serves the workspace harness to headless Chromium. The harness is bundled as a library: Vite
 * writes its style sheet beside the script and leaves React's `process.env.NODE_ENV` unreplaced,
 * so the page gets a link to every sheet and a production `process.env` before the script runs.
 */
import { readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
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
    // The test runner sets NODE_ENV to "test", which would compile JSX for React's development
    // build; the page loads the production build, so the bundle is made as for production.
    const mode = process.env.NODE_ENV;
    process.env.NODE_ENV = 'production';
    try {
      bundled = await bundleHarness('e2e/harness/workspace-harness.tsx');
    } finally {
      process.env.NODE_ENV = mode;
    }
    const sheets = (await readdir(bundled.directory)).filter((f) => f.endsWith('.css'));
    const index = join(bundled.directory, 'index.html');
    const links =
      sheets.map((f) => `<link rel="stylesheet" href="./${f}">`).join('') +
      '<script>window.process={env:{NODE_ENV:"production"}}</script>';
    await writeFile(index, (await readFile(index, 'utf8')).replace('</head>', `${links}</head>`));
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
