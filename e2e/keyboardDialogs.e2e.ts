/**
 * Every dialog by keyboard in Chromium: the focus goes in when it opens, Tab stays inside, Escape
 * closes it and the focus comes back to the control that opened it.
 */
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BackupAndSync } from './pages/backupAndSync';
import { Keyboard } from './pages/keyboard';
import { AppSite } from './sites/appSite';
import { ownerSignedIn } from './support/ownerSignedIn';

let app: AppSite;
let folder: string;

beforeAll(async () => {
  app = await AppSite.start();
  folder = await mkdtemp(join(tmpdir(), 'talvek-dialogues-'));
});

afterAll(async () => {
  await app?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function ownerWithExamples(width = 1280): Promise<{ page: Page; keys: Keyboard }> {
  const page = await ownerSignedIn(app, {
    viewport: { width, height: 844 },
    hasTouch: width < 640,
    identifier: 'chef',
    examples: true,
  });
  return { page, keys: new Keyboard(page) };
}

/** Opens a dialog with Enter on a control, checks focus and Tab inside, closes it with Escape. */
async function escapeRoundTrip(keys: Keyboard, opener: string, dialog: string): Promise<void> {
  await keys.waitFocus((f) => f.testId === opener, `« ${opener} »`);
  await keys.press('Enter');
  await keys.waitFocus((f) => f.dialog === dialog, `le dialogue « ${dialog} »`);
  for (const stop of await keys.tabStops(12)) expect(stop.dialog).toBe(dialog);
  await keys.press('Escape');
  await keys.page.getByTestId(dialog).waitFor({ state: 'detached' });
  await keys.waitFocus((f) => f.testId === opener, `« ${opener} » après la fermeture`);
}

describe('dialogs by keyboard', () => {
  it(
    'closes the backup, deletion and both unsaved-input dialogs with Escape and gives the focus back',
    {
      timeout: 120_000,
    },
    async () => {
      const { page, keys } = await ownerWithExamples();

      await keys.tabTo('bouton-parametres', { backwards: true });
      await keys.press('Enter');
      await keys.tabTo('btn-exporter-sauvegarde');
      await escapeRoundTrip(keys, 'btn-exporter-sauvegarde', 'modal-sauvegarde');

      await keys.tabTo('nav-module1', { backwards: true });
      await keys.press('Enter');
      await page.getByTestId('liste-module1').waitFor();
      await keys.tabTo('ajouter-module1');
      for (let i = 0; i < 20 && (await keys.focused()).tag !== 'tr'; i++) await keys.press('Tab');
      expect((await keys.focused()).tag).toBe('tr');
      await keys.press('Enter');
      await keys.tabTo('supprimer-fiche-module1');
      await escapeRoundTrip(keys, 'supprimer-fiche-module1', 'modal-confirmer-suppression');
      expect(await page.getByTestId('fiche-module1').count()).toBe(1);

      // A changed form asks before it is left; Escape keeps the form and its input.
      await keys.tabTo('modifier-fiche-module1');
      await keys.press('Enter');
      await keys.waitFocus((f) => f.testId === 'champ-code_projet', 'le premier champ');
      await page.keyboard.type('-X');
      await keys.tabTo('btn-fermer-vue-module', { backwards: true });
      await escapeRoundTrip(keys, 'btn-fermer-vue-module', 'modal-protection-saisie');
      expect(await page.getByTestId('champ-code_projet').inputValue()).toMatch(/-X$/);

      await keys.tabTo('nav-module2', { backwards: true });
      await escapeRoundTrip(keys, 'nav-module2', 'modal-protection-nav');
      expect(await page.getByTestId('ecran-module-module1').count()).toBe(1);
    },
  );

  it('keeps the backup dialog open on Escape while the encryption runs, and says why', async () => {
    // The key derivation is slowed so that Escape surely comes while it runs.
    const page = await ownerSignedIn(app, {
      identifier: 'chef',
      initScript: `(() => {
        const subtle = crypto.subtle;
        for (const name of ['deriveKey', 'deriveBits']) {
          const original = subtle[name].bind(subtle);
          subtle[name] = async (...args) => {
            await new Promise((resolve) => setTimeout(resolve, 1500));
            return original(...args);
          };
        }
      })();`,
    });
    const keys = new Keyboard(page);
    await keys.tabTo('bouton-parametres', { backwards: true });
    await keys.press('Enter');
    await keys.tabTo('btn-exporter-sauvegarde');
    await keys.press('Enter');
    await keys.waitFocus((f) => f.testId === 'input-phrase-sauvegarde', 'la phrase secrète');
    await page.keyboard.type('phrase-solide');
    const download = page.waitForEvent('download');
    await keys.press('Enter');
    await page.getByTestId('confirmer-sauvegarde').and(page.locator('[aria-busy="true"]')).waitFor();
    await keys.press('Escape');
    expect(await page.getByTestId('refus-fermeture').innerText()).toBe(
      'Une opération est en cours : attendez sa fin pour fermer cette fenêtre.',
    );
    expect(await page.getByTestId('modal-sauvegarde').count()).toBe(1);
    await download;
    await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });
    await keys.waitFocus((f) => f.testId === 'btn-exporter-sauvegarde', "le bouton d'export");
  });

  it('moves through the row sheet of a phone with the arrows and closes it with Escape', async () => {
    const { page, keys } = await ownerWithExamples(390);
    await keys.tabTo('acces-module1');
    await keys.press('Enter');
    await page.getByTestId('liste-module1').waitFor();
    await keys.tabTo('btn-actions-ligne-module1');
    await keys.press('Enter');
    const first = await keys.waitFocus((f) => f.dialog === 'menu-actions-ligne-module1', 'la feuille');
    expect(first.text).toBe('Ouvrir la fiche détaillée');
    await keys.press('ArrowDown');
    expect((await keys.focused()).text).toBe("Modifier l'enregistrement");
    await keys.press('ArrowUp');
    await keys.press('ArrowUp');
    expect((await keys.focused()).text).toBe('Supprimer');
    await keys.press('Escape');
    await page.getByTestId('menu-actions-ligne-module1').waitFor({ state: 'detached' });
    await keys.waitFocus((f) => f.testId === 'btn-actions-ligne-module1', 'le bouton ⋮');
  });

  it('cancels a sync package preview and postpones a conflict with Escape', async () => {
    const { page, keys } = await ownerWithExamples();
    const files = new BackupAndSync(page, folder);
    const exported = await files.exportPackage();
    const parsed = JSON.parse(await readFile(exported, 'utf8')) as {
      tables: Record<string, Record<string, unknown>[]>;
    };
    const record = Object.values(parsed.tables).find((list) => list.length > 0)?.[0];
    if (record) record.observations = 'Changée ailleurs';
    const changed = join(folder, 'conflit.json');
    await writeFile(changed, JSON.stringify(parsed, null, 2));

    await files.choosePackage(changed);
    await keys.waitFocus((f) => f.dialog === 'apercu-paquet-sync', "l'aperçu du paquet");
    await keys.press('Escape');
    await files.previewDialog().waitFor({ state: 'detached' });
    expect(await files.message().innerText()).toContain("Import du paquet annulé : rien n'a été modifié.");

    await files.choosePackage(changed);
    await keys.waitFocus((f) => f.dialog === 'apercu-paquet-sync', "l'aperçu du paquet");
    await keys.tabTo('btn-appliquer-paquet');
    await keys.press('Enter');
    await keys.waitFocus((f) => f.dialog === 'modal-conflits-sync', 'le dialogue de conflit');
    for (const stop of await keys.tabStops(6)) expect(stop.dialog).toBe('modal-conflits-sync');
    await keys.press('Escape');
    await files.conflictDialog().waitFor({ state: 'detached' });
  });
  it('leaves the focus in a dialog opened before the new screen took it', async () => {
    const { page } = await ownerWithExamples();
    // The settings open and the backup dialog opens on them before the next frame, when the
    // settings' heading would take the focus (on a slow machine a person can be that quick).
    const focused = await page.evaluate(async () => {
      const byId = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      byId('bouton-parametres')?.click();
      for (let i = 0; i < 100 && !byId('btn-exporter-sauvegarde'); i++) await Promise.resolve();
      byId('btn-exporter-sauvegarde')?.click();
      for (let i = 0; i < 10; i++) await frame();
      return document.activeElement?.getAttribute('data-testid');
    });
    expect(focused).toBe('input-phrase-sauvegarde');
  });
});
