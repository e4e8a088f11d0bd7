/**
 * The built application served to a real Chromium: one build into a temporary folder (the same
 * configuration as dist/), one static server on 127.0.0.1, and a fresh browser context per test,
 * so that each test starts with an empty IndexedDB and empty storages.
 */
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { launchChromium } from '../support/chromium';
import { serveDirectory, type StaticServer } from '../support/staticServer';

const REPO_ROOT = resolve(import.meta.dirname, '..', '..');

export interface Viewport {
  width: number;
  height: number;
}

export interface OpenOptions {
  viewport?: Viewport;
  /** Installs a controllable clock before the first script runs. */
  clock?: boolean;
  /** Runs before the application's scripts (to break a platform facility, for example). */
  initScript?: string;
  hasTouch?: boolean;
}

export class AppSite {
  private readonly contexts: BrowserContext[] = [];

  private constructor(
    private readonly directory: string,
    private readonly server: StaticServer,
    private readonly browser: Browser,
  ) {}

  /** Builds the interface and opens the browser. */
  static async start(): Promise<AppSite> {
    const directory = await mkdtemp(join(tmpdir(), 'talvek-dist-'));
    // The test runner sets NODE_ENV to "test", which would bundle React's development build.
    const runnerMode = process.env.NODE_ENV;
    process.env.NODE_ENV = 'production';
    try {
      await build({
        configFile: join(REPO_ROOT, 'vite.config.ts'),
        mode: 'production',
        logLevel: 'warn',
        build: { outDir: directory, emptyOutDir: true },
      });
    } finally {
      process.env.NODE_ENV = runnerMode;
    }
    const server = await serveDirectory(directory);
    const browser = await launchChromium();
    return new AppSite(directory, server, browser);
  }

  get url(): string {
    return this.server.url;
  }

  /** A new, empty browser context with one page on the application. */
  async open(options: OpenOptions = {}): Promise<Page> {
    const context = await this.browser.newContext({
      viewport: options.viewport ?? { width: 1280, height: 800 },
      hasTouch: options.hasTouch ?? false,
    });
    this.contexts.push(context);
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
    if (options.clock) await page.clock.install();
    if (options.initScript) await page.addInitScript(options.initScript);
    await page.goto(this.server.url);
    return page;
  }

  async close(): Promise<void> {
    for (const context of this.contexts) await context.close().catch(() => undefined);
    await this.browser.close();
    await this.server.close();
    await rm(this.directory, { recursive: true, force: true });
  }
}
