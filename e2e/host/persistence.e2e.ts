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
});
