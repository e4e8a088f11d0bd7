/**
 * The application driven by the keyboard alone in Chromium: set-up, a register, a record, a
 * search, the list's A4 preview, a CSV import, the lock; and the focus checked after each step.
 */
import type { FileChooser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Keyboard } from './pages/keyboard';
import { AppSite } from './sites/appSite';

let app: AppSite;

beforeAll(async () => {
  app = await AppSite.start();
});

afterAll(async () => {
  await app?.close();
});

const heading = (text: string) => (f: { tag: string; text: string }) =>
  /^h[12]$/.test(f.tag) && f.text.startsWith(text);

describe('by keyboard alone', () => {
  it(
    'sets up the owner, keeps a register, previews, imports and locks, the focus following each step',
    { timeout: 150_000 },
    async () => {
      const page = await app.open();
      const keys = new Keyboard(page);
      await page.getByTestId('assistant-proprietaire').waitFor();

      // Owner set-up: Tab to the fields, Enter in the PIN field creates the owner.
      await keys.typeInto('champ-identifiant', 'chef');
      await keys.typeInto('champ-pin', '246810');
      await keys.press('Enter');
      await keys.waitFocus(heading('Tableau de bord'), 'le titre du tableau de bord');

      // The skip link is the first stop of the page (Shift+Tab from the heading goes back to it past
      // the menus); it leads to the screen's heading.
      await keys.tabTo('lien-aller-au-contenu', { backwards: true });
      await keys.press('Shift+Tab');
      expect((await keys.focused()).tag).toBe('body');
      await keys.press('Tab');
      expect((await keys.focused()).testId).toBe('lien-aller-au-contenu');
      await keys.press('Enter');
      await keys.waitFocus(heading('Tableau de bord'), 'le titre du tableau de bord');

      // A register opens with its heading focused, and "+" is a few stops away.
      await keys.tabTo('acces-module1');
      await keys.press('Enter');
      await keys.waitFocus(heading('Projets'), 'le titre du registre');
      expect(await keys.tabTo('ajouter-module1')).toBeLessThanOrEqual(12);

      // The form opens on its first field; a save with a missing field goes to that field.
      await keys.press('Enter');
      await keys.waitFocus((f) => f.testId === 'champ-code_projet', 'le premier champ du formulaire');
      await keys.typeInto('champ-intitule_projet', 'Forages clavier');
      await keys.press('Enter');
      const missing = await keys.waitFocus(
        (f) => f.testId === 'champ-nom_bailleur',
        'le premier champ en erreur',
      );
      expect(missing.tag).toBe('input');
      expect(await page.getByTestId('champ-nom_bailleur').getAttribute('aria-describedby')).toContain(
        'erreur-nom_bailleur',
      );
      expect(await page.getByTestId('annonce-erreurs-formulaire').innerText()).toMatch(
        /^Enregistrement impossible : \d+ champ\(s\) à corriger\.$/,
      );
      await page.keyboard.type('Fonds clavier');
      await keys.typeInto('champ-zone_intervention', 'Likouala');
      await keys.typeInto('champ-beneficiaires_cibles', '120');
      await keys.typeInto('champ-enveloppe_accordee', '5000000');
      // The date entry: its calendar opens on the keyboard, arrows pick a day, Escape gives the button back.
      await keys.tabTo('calendrier-date_demarrage', { backwards: true });
      await keys.press('Enter');
      await keys.waitFocus((f) => f.tag === 'button' && /^\d+$/.test(f.text), 'un jour du calendrier');
      await keys.press('Escape');
      await keys.waitFocus((f) => f.testId === 'calendrier-date_demarrage', 'le bouton du calendrier');
      expect(await page.getByTestId('calendrier-popover-date_demarrage').count()).toBe(0);
      await keys.tabTo('bouton-enregistrer');
      await keys.press('Enter');
      // Saved: the message is in a live region and the focus is back on "+".
      await keys.waitFocus((f) => f.testId === 'ajouter-module1', 'le bouton « + »');
      const message = page.getByTestId('message-info-module');
      expect(await message.innerText()).toContain('Enregistrement créé avec succès.');
      expect(await message.evaluate((m) => m.closest('[aria-live]')?.getAttribute('aria-live') ?? null)).toBe(
        'polite',
      );

      // Search: the field is just before "+".
      await keys.tabTo('recherche-module1', { backwards: true });
      await page.keyboard.type('clavier');
      await expect
        .poll(() => page.locator('[data-testid="liste-module1"] tbody tr[data-id]').count())
        .toBe(1);

      // A row opens with Enter; back to the list, the focus is on that row again.
      await keys.press('Tab');
      let row = await keys.focused();
      for (let i = 0; i < 20 && row.tag !== 'tr'; i++) {
        await keys.press('Tab');
        row = await keys.focused();
      }
      expect(row.tag).toBe('tr');
      await keys.press('Enter');
      await keys.waitFocus(heading('Fiche Projet'), 'le titre de la fiche');
      await keys.tabTo('btn-retour-vue-module', { backwards: true });
      await keys.press('Enter');
      await keys.waitFocus((f) => f.tag === 'tr', 'la ligne ouverte');

      // The list's A4 preview: focus inside, Tab stays inside, Escape closes it and gives the button back.
      await keys.tabTo('apercu-module1', { backwards: true });
      await keys.press('Enter');
      await keys.waitFocus((f) => f.dialog === 'visualiseur-a4-interne', 'le visualiseur');
      for (const stop of await keys.tabStops(30)) expect(stop.dialog).toBe('visualiseur-a4-interne');
      await keys.press('Escape');
      await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
      await keys.waitFocus((f) => f.testId === 'apercu-module1', 'le bouton de l’aperçu');

      // The CSV import is a button that opens the file chooser.
      await keys.tabTo('csv-import-module1', { backwards: true });
      // On a loaded machine headless Chromium has been seen to drop the first chooser: Enter is
      // pressed again, on the same focused button, before the test gives up.
      let chooser: FileChooser | undefined;
      for (let attempt = 0; attempt < 2 && !chooser; attempt++) {
        expect((await keys.focused()).testId).toBe('csv-import-module1');
        [chooser] = await Promise.all([
          page.waitForEvent('filechooser', { timeout: 15_000 }).catch(() => undefined),
          keys.press('Enter'),
        ]);
      }
      if (!chooser) throw new Error('Enter on « Importer CSV » opened no file chooser.');
      await chooser.setFiles({
        name: 'import.csv',
        mimeType: 'text/csv',
        buffer: Buffer.from('code_projet;intitule_projet\nCLV-1;Puits importé\nCLV-2;Digue importée\n'),
      });
      await expect.poll(() => message.innerText()).toContain('2 ligne(s) importée(s) depuis le fichier CSV.');
      expect((await keys.focused()).testId).toBe('csv-import-module1');

      // Lock and unlock: Tab reaches the PIN field, Enter unlocks onto the dashboard's heading.
      await keys.tabTo('bouton-verrouiller', { backwards: true });
      await keys.press('Enter');
      await keys.page.getByTestId('ecran-connexion').waitFor();
      await keys.tabTo('login-pin');
      await page.keyboard.type('246810');
      await keys.press('Enter');
      await keys.waitFocus(heading('Tableau de bord'), 'le titre du tableau de bord');
    },
  );
});
