/**
 * A collaborator may open the main device's server at any depth: an invitation link ends in
 * "/rejoindre-equipe/?invite=…" once a messaging app adds its slash, and a phone reloads the
 * page it was on. Every such address must load the whole interface, not a blank page whose
 * scripts were looked for beside it. The real host serves; Chromium reaches it under a name
 * mapped to loopback, as a phone reaches the office laptop.
 */
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './host/hostWindow';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './support/chromium';

const MAPPED = 'talvek-maitre.test';

describe('addresses a collaborator opens on the main device', () => {
  let host: HostWindow;
  let browser: Browser;
  let origin = '';

  beforeAll(async () => {
    host = await HostWindow.open();
    const started = await host.invoke('demarrer_serveur_wifi', { port: 0, snapshotJson: '{}' });
    expect(started.ok, String(started.value)).toBe(true);
    const status = JSON.parse(started.value as string) as { port: number };
    origin = `http://${MAPPED}:${status.port}`;
    browser = await chromium.launch({
      executablePath: CHROMIUM_PATH,
      args: [...CHROMIUM_ARGS, `--host-resolver-rules=MAP ${MAPPED} 127.0.0.1`],
      headless: true,
    });
  });

  afterAll(async () => {
    await browser?.close();
    await host?.close();
  });

  /** Opens the address in a fresh phone-sized page; answers the page and every failed load. */
  async function open(path: string): Promise<{ page: Page; failures: string[] }> {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true });
    const page = await context.newPage();
    const failures: string[] = [];
    page.on('response', (response) => {
      if (response.status() >= 400) failures.push(`${response.status()} ${response.url()}`);
    });
    page.on('requestfailed', (request) => failures.push(`échec ${request.url()}`));
    page.on('pageerror', (error) => failures.push(`erreur ${error.message}`));
    await page.goto(`${origin}${path}`);
    return { page, failures };
  }

  it.each([
    ['an invitation link with a trailing slash', '/rejoindre-equipe/?invite=123456', '123456'],
    ['a register two levels down', '/modules/projets', ''],
  ])('shows the sign-in screen for %s', async (_what, path, code) => {
    const { page, failures } = await open(path);
    try {
      const screen = page.getByTestId('ecran-rejoindre-equipe');
      await screen.waitFor({ timeout: 20_000 });
      expect(await screen.isVisible()).toBe(true);
      expect(await page.getByTestId('wifi-input-code').inputValue()).toBe(code);
      expect(failures).toEqual([]);
    } finally {
      await page.context().close();
    }
  });
});
