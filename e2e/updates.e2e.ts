/**
 * The update screen, the reminder dot and the welcome card in the built application in Chromium.
 * The application is built with the tests' own update host ("talvek.test") and verification key;
 * Chromium maps that host to an HTTPS server on 127.0.0.1 with a certificate made for the run.
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { testPublisher } from '../ui/test/manifests';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './support/chromium';
import { serveDirectory, type StaticServer } from './support/staticServer';
import { FramePage } from './pages/framePage';
import { UpdatesScreen } from './pages/updatesScreen';
import { WizardPage } from './pages/wizardPage';
import { signInOwner } from './support/ownerSignedIn';

const REPO_ROOT = resolve(import.meta.dirname, '..');
const DAY_MS = 24 * 3600 * 1000;
const publisher = testPublisher();

/** What the update server answers for the manifest: a JSON value, or silence (the socket is dropped). */
let manifestAnswer: unknown = 'silence';
const manifestRequests: string[] = [];

let folder: string;
let app: StaticServer;
let updateServer: Server;
let browser: Browser;
const contexts: BrowserContext[] = [];

async function startUpdateServer(): Promise<Server> {
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:P-256',
      '-nodes',
      '-days',
      '1',
      '-subj',
      '/CN=www.talvek.test',
      '-addext',
      'subjectAltName=DNS:www.talvek.test',
      '-keyout',
      join(folder, 'cle.pem'),
      '-out',
      join(folder, 'certificat.pem'),
    ],
    { stdio: 'ignore' },
  );
  const server = createServer(
    { key: await readFile(join(folder, 'cle.pem')), cert: await readFile(join(folder, 'certificat.pem')) },
    (request, response) => {
      manifestRequests.push(request.url ?? '');
      if (manifestAnswer === 'silence') {
        request.socket.destroy();
        return;
      }
      response.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
      response.end(JSON.stringify(manifestAnswer));
    },
  );
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return server;
}

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), 'talvek-maj-'));
  const runnerMode = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  process.env.VITE_TALVEK_UPDATE_HOST = 'talvek.test';
  process.env.VITE_TALVEK_UPDATE_KEYS = publisher.publicKey;
  try {
    await build({
      configFile: join(REPO_ROOT, 'vite.config.ts'),
      mode: 'production',
      logLevel: 'warn',
      build: { outDir: join(folder, 'dist'), emptyOutDir: true },
    });
  } finally {
    process.env.NODE_ENV = runnerMode;
    delete process.env.VITE_TALVEK_UPDATE_HOST;
    delete process.env.VITE_TALVEK_UPDATE_KEYS;
  }
  app = await serveDirectory(join(folder, 'dist'));
  updateServer = await startUpdateServer();
  const port = (updateServer.address() as AddressInfo).port;
  browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    // Only the test's update host is mapped, and only to loopback; every other name stays unresolved.
    args: [
      ...CHROMIUM_ARGS,
      `--host-resolver-rules=MAP www.talvek.test 127.0.0.1:${port}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1`,
    ],
  });
});

afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close().catch(() => undefined);
  manifestRequests.length = 0;
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
  await new Promise((done) => updateServer?.close(done));
  await rm(folder, { recursive: true, force: true });
});

async function signedIn(options: { clock?: number; beforeOwner?: (page: Page) => Promise<void> } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    ignoreHTTPSErrors: true,
  });
  contexts.push(context);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
  if (options.clock !== undefined) await page.clock.install({ time: options.clock });
  await page.goto(app.url);
  await new WizardPage(page).waitShown();
  await options.beforeOwner?.(page);
  await signInOwner(page, { identifier: 'chef' });
  return page;
}

/** Screenshots for a person to look at, written only when TALVEK_SCREENSHOTS names a folder. */
async function shot(page: Page, name: string): Promise<void> {
  const target = process.env.TALVEK_SCREENSHOTS;
  if (target) await page.screenshot({ path: join(target, `${name}.png`), fullPage: true });
}

async function updateScreen(page: Page): Promise<UpdatesScreen> {
  await page.getByTestId('nav-mises-a-jour').click();
  const screen = new UpdatesScreen(page);
  await screen.waitShown();
  return screen;
}

describe('update screen', () => {
  it('says the application works offline when no manifest address answers', async () => {
    manifestAnswer = 'silence';
    const screen = await updateScreen(await signedIn());
    await screen.check();
    expect(await screen.error().textContent()).toContain(
      'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.',
    );
    expect(await screen.status().count()).toBe(0);
    expect(manifestRequests.map((url) => url.split('?')[0])).toEqual([
      '/wp-json/talvek/v2/update/manifest',
      '/index.php',
    ]);
    expect(manifestRequests[0]).toBe(
      '/wp-json/talvek/v2/update/manifest?app=ombrel&current=2.1.0&platform=android',
    );
  });

  it('says the application is up to date for the same version, and dates the check', async () => {
    manifestAnswer = publisher.manifest('2.1.0');
    const page = await signedIn();
    const screen = await updateScreen(page);
    expect(await page.getByTestId('ecran-mises-a-jour').textContent()).toContain(
      '· 100 % hors ligne par défaut',
    );
    await screen.check();
    expect(await screen.status().textContent()).toBe(
      'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.',
    );
    expect(await screen.offer().count()).toBe(0);
    expect(await page.getByTestId('ecran-mises-a-jour').textContent()).toMatch(
      /Version installée : 2\.1\.0 · Dernière vérification : \d\d\/\d\d\/\d{4}/,
    );
  });

  it('offers a newer signed version, and refuses the same manifest once tampered with', async () => {
    manifestAnswer = publisher.manifest('2.2.0');
    const page = await signedIn();
    const screen = await updateScreen(page);
    await screen.check();
    expect(await screen.status().textContent()).toMatch(
      /^Nouvelle version 2\.2\.0 disponible et vérifiée\. /,
    );
    expect(await screen.offer().locator('h3').textContent()).toBe('Nouvelle version 2.2.0 prête à installer');
    const digest = String((manifestAnswer as Record<string, unknown>).sha256_binaire).slice(0, 16);
    expect(await screen.offer().textContent()).toContain(`Empreinte vérifiée : ${digest}… · Taille : 1,5 Mo`);
    expect(await screen.installButton().textContent()).toBe('Télécharger et installer v2.2.0');
    await shot(page, 'mise-a-jour-offre');

    manifestAnswer = { ...publisher.manifest('2.2.0'), latest_version: '2.3.0' };
    await screen.check();
    expect(await screen.offer().count()).toBe(0);
    expect(await screen.error().textContent()).toContain(
      'Signature numérique Ed25519 refusée par votre application.',
    );
  });

  it('filters the change log by category', async () => {
    const page = await signedIn();
    await updateScreen(page);
    const blocks = page.locator('.talvek-maj-version summary');
    expect(await blocks.first().textContent()).toMatch(
      /^Version 2\.1\.0 — \d\d\/\d\d\/\d{4} \(Version actuelle\)5 points$/,
    );
    await page.getByTestId('filtre-maj-corrections').click();
    expect(await page.locator('.talvek-maj-version li').allTextContents()).toEqual(
      expect.arrayContaining([expect.stringMatching(/^Corrections/)]),
    );
    expect(
      (await page.locator('.talvek-maj-version li').allTextContents()).every((t) =>
        t.startsWith('Corrections'),
      ),
    ).toBe(true);
  });
});

describe('update reminder', () => {
  it('shows the dot only once more than 30 days have passed since the first start', async () => {
    const start = Date.UTC(2026, 11, 1, 8);
    const page = await signedIn({ clock: start });
    const anchor = Number(await page.evaluate(() => localStorage.getItem('talvek-update-anchor-init-ms')));
    expect(anchor).toBeGreaterThanOrEqual(start);
    const dot = page.getByTestId('nav-mises-a-jour').getByTestId('point-rappel-maj');

    await page.clock.setFixedTime(anchor + 30 * DAY_MS);
    await page.reload();
    await new FramePage(page).waitFor('accueil');
    expect(await dot.count()).toBe(0);

    await page.clock.setFixedTime(anchor + 30 * DAY_MS + 1);
    await page.reload();
    await new FramePage(page).waitFor('accueil');
    await dot.waitFor();
    expect(await dot.getAttribute('title')).toBe('Pensez à vérifier les mises à jour si vous le souhaitez');
    await shot(page, 'mise-a-jour-rappel');

    // A check, answered or not, clears the dot.
    manifestAnswer = 'silence';
    const screen = await updateScreen(page);
    await screen.check();
    expect(await dot.count()).toBe(0);
  });
});

describe('welcome card', () => {
  it('greets a new version until acknowledged', async () => {
    const page = await signedIn({
      beforeOwner: (p) => p.evaluate(() => localStorage.setItem('talvek-last-seen-app-version', '2.0.0')),
    });
    const card = page.getByTestId('carte-version-installee');
    expect(await card.textContent()).toContain('Version 2.1.0 installée');
    expect(await card.textContent()).toContain("L'application fonctionne 100 % hors ligne.");
    await shot(page, 'mise-a-jour-bienvenue');
    await page.reload();
    await card.waitFor();

    await card.getByRole('button', { name: 'Lire le journal des mises à jour' }).click();
    await new UpdatesScreen(page).waitShown();
    await page.reload();
    await new FramePage(page).waitFor('accueil');
    expect(await card.count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('talvek-post-update-welcome-version'))).toBeNull();
  });
});
