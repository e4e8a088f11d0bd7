/** A collaborator's phone on the office Wi-Fi, as its owner uses it: join, sign in, edit, sync. */
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../support/chromium';
import { MAPPED_HOST } from './mainDeviceTeam';

export const ANDROID =
  'Mozilla/5.0 (Linux; Android 14; SM-A155F) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36';
export const IPHONE =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148';

/** Chromium reaching the main device under a name mapped to loopback; each phone its own context. */
export class PhoneBrowser {
  private readonly contexts: BrowserContext[] = [];

  private constructor(private readonly browser: Browser) {}

  static async launch(): Promise<PhoneBrowser> {
    return new PhoneBrowser(
      await chromium.launch({
        executablePath: CHROMIUM_PATH,
        args: [...CHROMIUM_ARGS, `--host-resolver-rules=MAP ${MAPPED_HOST} 127.0.0.1`],
        headless: true,
      }),
    );
  }

  async phone(userAgent: string): Promise<CollaboratorPhone> {
    const context = await this.browser.newContext({
      viewport: { width: 390, height: 844 },
      isMobile: true,
      hasTouch: true,
      userAgent,
    });
    this.contexts.push(context);
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('Erreur dans la page :', error.message));
    return new CollaboratorPhone(page);
  }

  async close(): Promise<void> {
    for (const context of this.contexts) await context.close().catch(() => undefined);
    await this.browser.close();
  }
}

export class CollaboratorPhone {
  constructor(readonly page: Page) {}

  byTestId(id: string) {
    return this.page.getByTestId(id);
  }

  /** Opens the invitation link's path and query under `origin`, checks the code and signs in for the first time. */
  async joinWithFirstAccess(
    origin: string,
    link: string,
    access: { password: string; pin: string; newPassword: string; newPin: string },
    beforeSubmit?: () => Promise<void>,
  ): Promise<void> {
    const { pathname, search } = new URL(link);
    await this.page.goto(`${origin}${pathname}${search}`);
    await this.byTestId('btn-verifier-invitation-wifi').click();
    await this.byTestId('info-rejoindre').waitFor();
    await this.byTestId('wifi-login-mdp').fill(access.password);
    await this.byTestId('wifi-login-pin').fill(access.pin);
    await this.byTestId('wifi-new-mdp').fill(access.newPassword);
    await this.byTestId('wifi-new-mdp-confirm').fill(access.newPassword);
    await this.byTestId('wifi-new-pin').fill(access.newPin);
    await this.byTestId('wifi-new-pin-confirm').fill(access.newPin);
    await beforeSubmit?.();
    await this.byTestId('btn-connexion-collaborateur-wifi').click();
    await this.byTestId('accueil').waitFor({ timeout: 30_000 });
  }

  /** Signs in from the direct sign-in tab; answers the refusal shown, or '' once signed in. */
  async signInDirectly(origin: string, identifiant: string, pin: string, password = ''): Promise<string> {
    await this.page.goto(`${origin}/rejoindre-equipe`);
    await this.byTestId('onglet-connexion-directe').click();
    await this.byTestId('wifi-login-identifiant').fill(identifiant);
    if (password !== '') await this.byTestId('wifi-login-mdp').fill(password);
    await this.byTestId('wifi-login-pin').fill(pin);
    await this.byTestId('btn-connexion-collaborateur-wifi').click();
    const outcome = this.byTestId('erreur-rejoindre').or(this.byTestId('accueil'));
    await outcome.first().waitFor({ timeout: 30_000 });
    return (await this.byTestId('erreur-rejoindre').count()) > 0
      ? await this.byTestId('erreur-rejoindre').innerText()
      : '';
  }

  /** Watches the next sign-in request this page sends and sends its body again, as an eavesdropper could. */
  async replayNextSignIn(): Promise<() => Promise<{ status: number; body: Record<string, unknown> }>> {
    const request = this.page.waitForRequest((r) => r.url().endsWith('/api/wifi/login'));
    return async () => {
      const body = (await request).postData() ?? '';
      return this.page.evaluate(async (text) => {
        const answer = await fetch('/api/wifi/login', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: text,
        });
        return { status: answer.status, body: (await answer.json()) as Record<string, unknown> };
      }, body);
    };
  }

  async openModule(moduleId: string): Promise<void> {
    await this.byTestId(`acces-${moduleId}`).click();
    await this.byTestId(`liste-${moduleId}`).waitFor();
  }

  /** Opens the form of one record from its row's action sheet and fills a field. */
  async startEdit(moduleId: string, id: string, field: string, value: string): Promise<void> {
    await this.page.locator(`tr[data-id="${id}"]`).getByTestId(`btn-actions-ligne-${moduleId}`).click();
    await this.page.getByRole('menuitem', { name: "Modifier l'enregistrement" }).click();
    await this.byTestId(`champ-${field}`).fill(value);
  }

  /** Saves the form; answers the module's information line (without its close button). */
  async save(): Promise<string> {
    // The last save's line stays until it is closed: closed first, the line read is this save's.
    const message = this.byTestId('message-info-module');
    if (await message.isVisible()) {
      await message.getByRole('button', { name: 'Fermer le message' }).click();
      await message.waitFor({ state: 'detached' });
    }
    await this.byTestId('bouton-enregistrer').click();
    await message.waitFor();
    return (await message.innerText()).split('\n')[0]!.trim();
  }

  async edit(moduleId: string, id: string, field: string, value: string): Promise<string> {
    await this.startEdit(moduleId, id, field, value);
    return this.save();
  }

  /** Sends a change straight to the main device with this phone's session, as a tampered page could. */
  async sendRaw(mutation: object): Promise<{ status: number; body: Record<string, unknown> }> {
    return this.page.evaluate(async (m) => {
      const token = sessionStorage.getItem('talvek-wifi-secondary-token') ?? '';
      const answer = await fetch('/api/wifi/mutate', {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(m),
      });
      return { status: answer.status, body: (await answer.json()) as Record<string, unknown> };
    }, mutation);
  }
}
