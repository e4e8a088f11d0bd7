/**
 * The keyboard-only path in the real window, through WebKitWebDriver's key actions: owner set-up,
 * a register, a record, a search, the list's A4 preview, lock and unlock, the focus checked after
 * each step. The CSV import stops at its button: the file chooser it opens is the desktop's own
 * dialog, which the driver does not reach.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './hostWindow';
import type { WebDriverSession } from './webdriver';

/** WebDriver's codes of the keys the path uses. */
const KEY = { tab: '\uE004', enter: '\uE007', escape: '\uE00C', shift: '\uE008' } as const;

interface Focused {
  tag: string;
  testId: string | null;
  text: string;
  dialog: string | null;
}

/** A keyboard on the window: key actions sent to the driver, the focus read from the page. */
class WindowKeyboard {
  private readonly base: string;

  constructor(private readonly session: WebDriverSession) {
    // The session keeps the driver's address to itself; the key actions need it for their request.
    this.base = (session as unknown as { base: string }).base;
  }

  private async actions(keys: { type: 'keyDown' | 'keyUp'; value: string }[]): Promise<void> {
    const answer = await fetch(`${this.base}/session/${this.session.id}/actions`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ actions: [{ type: 'key', id: 'clavier', actions: keys }] }),
    });
    if (!answer.ok) throw new Error(`Actions clavier refusées : ${await answer.text()}`);
  }

  async press(key: string, shift = false): Promise<void> {
    const down = shift ? [{ type: 'keyDown' as const, value: KEY.shift }] : [];
    const up = shift ? [{ type: 'keyUp' as const, value: KEY.shift }] : [];
    await this.actions([...down, { type: 'keyDown', value: key }, { type: 'keyUp', value: key }, ...up]);
  }

  async type(text: string): Promise<void> {
    await this.actions(
      [...text].flatMap((c) => [
        { type: 'keyDown' as const, value: c },
        { type: 'keyUp' as const, value: c },
      ]),
    );
  }

  focused(): Promise<Focused> {
    return this.session.execute<Focused>(
      `const e = document.activeElement;
       return { tag: e ? e.tagName.toLowerCase() : '', testId: e ? e.getAttribute('data-testid') : null,
                text: e ? (e.innerText || '').trim() : '',
                dialog: e && e.closest('[role="dialog"]') ? e.closest('[role="dialog"]').getAttribute('data-testid') : null };`,
    );
  }

  async tabTo(testId: string, backwards = false, max = 60): Promise<number> {
    for (let presses = 1; presses <= max; presses++) {
      await this.press(KEY.tab, backwards);
      if ((await this.focused()).testId === testId) return presses;
    }
    throw new Error(`« ${testId} » n'est pas atteint en ${max} appuis sur Tab.`);
  }

  async waitFocus(check: (f: Focused) => boolean, what: string): Promise<Focused> {
    const until = Date.now() + 10_000;
    for (;;) {
      const focused = await this.focused();
      if (check(focused)) return focused;
      if (Date.now() > until)
        throw new Error(`Le focus devait être sur ${what} : ${JSON.stringify(focused)}.`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

const heading = (text: string) => (f: Focused) => /^h[12]$/.test(f.tag) && f.text.startsWith(text);

describe('the real window by keyboard alone', () => {
  let host: HostWindow;

  beforeAll(async () => {
    host = await HostWindow.open();
  });

  afterAll(async () => {
    await host?.close();
  });

  it('sets up the owner, saves a record, searches, previews the list and locks, the focus following', async () => {
    const keys = new WindowKeyboard(host.session);
    await host.session.waitForText('[data-testid="assistant-proprietaire"]');

    await keys.tabTo('champ-identifiant');
    await keys.type('chef');
    await keys.tabTo('champ-pin');
    await keys.type('246810');
    await keys.press(KEY.enter);
    await keys.waitFocus(heading('Tableau de bord'), 'le titre du tableau de bord');

    await keys.tabTo('acces-module1');
    await keys.press(KEY.enter);
    await keys.waitFocus(heading('Projets'), 'le titre du registre');
    await keys.tabTo('ajouter-module1');
    await keys.press(KEY.enter);
    await keys.waitFocus((f) => f.testId === 'champ-code_projet', 'le premier champ');
    for (const [field, text] of [
      ['champ-intitule_projet', 'Forages fenêtre'],
      ['champ-nom_bailleur', 'Fonds fenêtre'],
      ['champ-zone_intervention', 'Likouala'],
      ['champ-beneficiaires_cibles', '80'],
      ['champ-enveloppe_accordee', '2500000'],
    ] as const) {
      await keys.tabTo(field);
      await keys.type(text);
    }
    await keys.press(KEY.enter);
    await keys.waitFocus((f) => f.testId === 'ajouter-module1', 'le bouton « + »');
    expect(await host.session.findText('[data-testid="message-info-module"]')).toContain(
      'Enregistrement créé avec succès.',
    );

    await keys.tabTo('recherche-module1', true);
    await keys.type('fenêtre');
    const rows = () =>
      host.session.execute<number>(
        'return document.querySelectorAll(\'[data-testid="liste-module1"] tbody tr[data-id]\').length;',
      );
    await expect.poll(rows).toBe(1);

    await keys.tabTo('apercu-module1', true);
    await keys.press(KEY.enter);
    await keys.waitFocus((f) => f.dialog === 'visualiseur-a4-interne', 'le visualiseur');
    for (let i = 0; i < 25; i++) {
      await keys.press(KEY.tab);
      expect((await keys.focused()).dialog).toBe('visualiseur-a4-interne');
    }
    await keys.press(KEY.escape);
    await keys.waitFocus((f) => f.testId === 'apercu-module1', "le bouton de l'aperçu");

    // The import is a button the keyboard reaches; what it opens is the desktop's file chooser.
    await keys.tabTo('csv-import-module1', true);

    await keys.tabTo('bouton-verrouiller', true);
    await keys.press(KEY.enter);
    await host.session.waitForText('[data-testid="ecran-connexion"]');
    await keys.tabTo('login-pin');
    await keys.type('246810');
    await keys.press(KEY.enter);
    await keys.waitFocus(heading('Tableau de bord'), 'le titre du tableau de bord');
  }, 180_000);
});
