import { rmSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { HostWindow } from './hostWindow';

const byTestId = (id: string): string => `[data-testid="${id}"]`;

/** The element's text once it matches `pattern` (examples are written after the screen shows). */
async function textMatching(window: HostWindow, css: string, pattern: RegExp): Promise<string> {
  let text = '';
  for (let tries = 0; tries < 50 && !pattern.test(text); tries += 1) {
    text = await window.session.waitForText(css);
    if (!pattern.test(text)) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return text;
}

describe('the window keeps its data', () => {
  it('opens on the PIN lock, with the records, after the application was closed and started again', async () => {
    const first = await HostWindow.open();
    const root = first.root;
    try {
      try {
        await first.session.type(byTestId('champ-pin'), '246810');
        await first.session.click(byTestId('bouton-creer-proprietaire'));
        await first.session.element(byTestId('accueil'));
        await first.session.click(byTestId('bouton-parametres'));
        await first.session.click(byTestId('btn-generer-exemples'));
        await first.session.click(byTestId('nav-module1'));
        expect(await textMatching(first, byTestId('compte-module1'), /^3 /)).toMatch(/^3 /);
      } finally {
        await first.close(true);
      }

      const second = await HostWindow.open(root);
      try {
        const { session } = second;
        await session.element(byTestId('ecran-connexion'));
        await session.type(byTestId('login-pin'), '246810');
        await session.click(byTestId('bouton-deverrouiller'));
        await session.element(byTestId('accueil'));
        await session.click(byTestId('acces-module1'));
        expect(await textMatching(second, byTestId('compte-module1'), /^3 /)).toMatch(/^3 /);
      } finally {
        await second.close();
      }
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  it('keeps the wait after five wrong PINs when the application is started again', async () => {
    const first = await HostWindow.open();
    const root = first.root;
    const pinDisabled = (window: HostWindow): Promise<boolean> =>
      window.session.execute<boolean>(
        'return document.querySelector(\'[data-testid="login-pin"]\').disabled === true;',
      );
    try {
      try {
        await first.session.type(byTestId('champ-pin'), '246810');
        await first.session.click(byTestId('bouton-creer-proprietaire'));
        await first.session.element(byTestId('accueil'));
      } finally {
        await first.close(true);
      }

      const second = await HostWindow.open(root);
      try {
        const { session } = second;
        await session.element(byTestId('ecran-connexion'));
        for (let attempt = 1; attempt <= 5; attempt += 1) {
          await session.type(byTestId('login-pin'), '000000');
          await session.click(byTestId('bouton-deverrouiller'));
          const expected = attempt < 5 ? /^Code PIN incorrect/ : /Réessayez dans 30 s\.$/;
          expect(await textMatching(second, byTestId('erreur-connexion'), expected)).toMatch(expected);
        }
        expect(await pinDisabled(second)).toBe(true);
      } finally {
        await second.close(true);
      }

      const third = await HostWindow.open(root);
      try {
        await third.session.element(byTestId('ecran-connexion'));
        const wait = /^Trop de codes PIN incorrects\. Réessayez dans [0-9]+ s\.$/;
        expect(await textMatching(third, byTestId('erreur-connexion'), wait)).toMatch(wait);
        expect(await pinDisabled(third)).toBe(true);
      } finally {
        await third.close();
      }
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});
