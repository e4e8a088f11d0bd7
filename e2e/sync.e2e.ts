/**
 * Two installations (two browser profiles) exchanging sync packages and an encrypted backup, the
 * way their owners would: through the settings' buttons, the file choices and the dialogs.
 */
import { createCipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CATALOGUE } from '../ui/core/catalogue/catalogue';
import { BackupAndSync } from './pages/backupAndSync';
import { FramePage } from './pages/framePage';
import { JournalPage } from './pages/journalPage';
import { AppSite } from './sites/appSite';
import { putRecord } from './pages/storeAccess';
import { WorkspaceScreen } from './pages/workspaceScreen';
import { ownerSignedIn } from './support/ownerSignedIn';

let app: AppSite;
let folder: string;

/** Screenshots for a person to look at, written only when TALVEK_SCREENSHOTS names a folder. */
async function shot(page: Page, name: string): Promise<void> {
  const into = process.env.TALVEK_SCREENSHOTS;
  if (into) await page.screenshot({ path: join(into, `${name}.png`) });
}

beforeAll(async () => {
  app = await AppSite.start();
  folder = await mkdtemp(join(tmpdir(), 'talvek-sync-e2e-'));
});

afterAll(async () => {
  await app?.close();
  await rm(folder, { recursive: true, force: true });
});

/** A new installation with its owner signed in, on the settings screen. */
async function installation(owner: string): Promise<{ page: Page; frame: FramePage; files: BackupAndSync }> {
  const page = await ownerSignedIn(app, { identifier: owner });
  const frame = new FramePage(page);
  await page.getByTestId('bouton-parametres').click();
  await frame.waitFor('parametres');
  return { page, frame, files: new BackupAndSync(page, folder) };
}

/** Changes the intervention zone of the first example project through its form. */
async function editZone(page: Page, frame: FramePage, zone: string): Promise<void> {
  await page.getByTestId('nav-module1').click();
  await frame.waitFor('module', 'module1');
  await page.locator('tr[data-id="ex-module1-1"]').getByRole('button', { name: 'Modifier' }).click();
  const register = new WorkspaceScreen(page, 'module1');
  await register.fill({ zone_intervention: zone });
  await register.save();
  await page.locator('tr[data-id="ex-module1-1"]').waitFor();
  await page.getByTestId('bouton-parametres').click();
  await frame.waitFor('parametres');
}

describe('sync packages between two installations', () => {
  it('raises a conflict for a record both sides changed, shows the differing field and applies the choice', async () => {
    const a = await installation('Ahmed');
    await a.page.getByTestId('btn-generer-exemples').click();
    await expect.poll(() => a.files.message().innerText()).toContain('15 exemples créés.');
    const first = await a.files.exportPackage();
    await expect
      .poll(() => a.files.message().innerText())
      .toMatch(/^Paquet de synchronisation exporté \(incluant 0 suppression\(s\)\)\. /);
    expect(first).toMatch(/sync-ong-\d{13}\.json$/);

    const b = await installation('Berthe');
    // The package is counted before anything is written; cancelling leaves the same counts to come.
    const everyExampleAdded = Object.fromEntries(CATALOGUE.map((m) => [m.nom, [m.exemples.length, 0, 0, 0]]));
    await b.files.choosePackage(first);
    expect(await b.files.previewCounts()).toEqual(everyExampleAdded);
    expect(await b.files.previewWarnings()).toEqual({});
    await shot(b.page, 'apercu-paquet-sync');
    await b.files.cancelPackage();
    expect(await b.files.message().innerText()).toContain("Import du paquet annulé : rien n'a été modifié.");
    await b.files.choosePackage(first);
    expect(await b.files.previewCounts()).toEqual(everyExampleAdded);
    await b.files.applyPackage();
    await expect
      .poll(() => b.files.message().innerText())
      .toContain('Synchronisation : 15 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    await b.files.choosePackage(first);
    expect(Object.values(await b.files.previewCounts()).flat()).toEqual(Array(20).fill(0));
    await b.files.cancelPackage();

    // Both sides change the same project once: both now hold version 2, with different zones.
    await editZone(a.page, a.frame, 'Mayama (côté A)');
    await editZone(b.page, b.frame, 'Kindamba (côté B)');
    const second = await a.files.exportPackage();

    // The preview announces the conflict; a second click on "Appliquer" while it runs does nothing.
    await b.files.choosePackage(second);
    expect((await b.files.previewCounts())['Projets, Conventions & Bailleurs']).toEqual([0, 0, 0, 1]);
    await b.files.applyPackage({ double: true });
    await expect
      .poll(() => b.files.message().innerText())
      .toContain('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    const dialog = b.files.conflictDialog();
    await dialog.waitFor();
    await shot(b.page, 'conflit-sync');
    expect(await dialog.locator('h2').innerText()).toBe('Conflit de synchronisation (1 restant)');
    expect(await dialog.innerText()).toContain('Conflit paquet local (.json)');
    const highlighted = dialog.locator('tr.difference');
    expect(await highlighted.count()).toBe(1);
    expect(await highlighted.locator('td').allInnerTexts()).toEqual([
      'Districts / Villages couverts',
      'Kindamba (côté B)',
      'Mayama (côté A)',
    ]);
    expect(await dialog.locator('thead th').allInnerTexts()).toEqual([
      'Champ',
      'Ma version locale (v2)',
      'Version distante / Maître (v2)',
    ]);

    // Back drops the waiting conflicts; importing the same package raises them again.
    await b.page.goBack();
    await dialog.waitFor({ state: 'detached' });
    await b.files.importPackage(second);
    await dialog.waitFor();

    await b.page.getByTestId('conflit-prendre-distant').click();
    await dialog.waitFor({ state: 'detached' });
    await expect
      .poll(() => b.files.message().innerText())
      .toContain('Conflit résolu sur ex-module1 (version distante appliquée).');

    await b.page.getByTestId('nav-module1').click();
    await b.frame.waitFor('module', 'module1');
    await b.page.locator('tr[data-id="ex-module1-1"]').getByRole('button', { name: 'Ouvrir' }).click();
    expect(await b.page.getByTestId('fiche-module1').innerText()).toContain('Mayama (côté A)');
    await b.frame.choose('nav-journal');
    const journal = new JournalPage(b.page);
    await journal.waitShown();
    expect(await journal.rows().first().innerText()).toMatch(
      /Berthe\s+CONFLIT_RESOLU_DISTANT\s+projets_conventions_ong:ex-module1-1/,
    );
  });
});

describe('a package that would delete much of a register', () => {
  it("says so in red on that module's row, writes nothing when cancelled or failed, and deletes when applied", async () => {
    const b = await installation('Berthe');
    await b.page.getByTestId('btn-generer-exemples').click();
    await expect.poll(() => b.files.message().innerText()).toContain('15 exemples créés.');
    // One project of three goes, one activity of three goes: both are more than a tenth.
    const path = join(folder, 'sync-ong-1764576000001.json');
    const deleted = (table: string, id: string) => ({
      table,
      id,
      deleted_at: '2026-12-01T08:00:00.000Z',
      deleted_by: 'Ahmed',
    });
    await writeFile(
      path,
      JSON.stringify({
        version_format: 1,
        appareil_emetteur: 'ong-ahmed',
        genere_le: '2026-12-01T08:00:00.000Z',
        tables: {},
        tombstones: [
          deleted('projets_conventions_ong', 'ex-module1-2'),
          deleted('activites_missions_terrain_ong', 'ex-module2-1'),
          deleted('activites_missions_terrain_ong', 'inconnue'),
        ],
      }),
    );
    await b.files.choosePackage(path);
    const counts = await b.files.previewCounts();
    expect(counts['Projets, Conventions & Bailleurs']).toEqual([0, 0, 1, 0]);
    expect(counts['Activités Terrain & Missions Village']).toEqual([0, 0, 1, 0]);
    expect(await b.files.previewWarnings()).toEqual({
      'Projets, Conventions & Bailleurs': 'Attention : ce paquet supprimerait 1 fiche(s) sur 3 de ce module.',
      'Activités Terrain & Missions Village':
        'Attention : ce paquet supprimerait 1 fiche(s) sur 3 de ce module.',
    });
    const warning = b.files.previewDialog().getByTestId('alerte-suppressions').first();
    expect(await warning.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(220, 38, 38)');
    await shot(b.page, 'apercu-paquet-suppressions');
    await b.page.setViewportSize({ width: 390, height: 800 });
    await shot(b.page, 'apercu-paquet-suppressions-etroit');
    await b.page.setViewportSize({ width: 1280, height: 800 });

    // Back closes the sheet as "Annuler" does: nothing is deleted.
    await b.page.goBack();
    await b.files.previewDialog().waitFor({ state: 'detached' });
    expect(await b.files.message().innerText()).toContain("Import du paquet annulé : rien n'a été modifié.");
    // A store that refuses the write: the sheet says so and can be used again, and nothing went.
    await b.files.choosePackage(path);
    await b.page.evaluate(() => {
      const store = IDBObjectStore.prototype as IDBObjectStore & { realPut?: IDBObjectStore['put'] };
      store.realPut = store.put;
      store.put = () => {
        throw new DOMException('Espace de stockage plein.', 'QuotaExceededError');
      };
    });
    await b.page.getByTestId('btn-appliquer-paquet').click();
    const failure = b.page.getByTestId('erreur-apercu-paquet');
    await failure.waitFor();
    expect(await failure.innerText()).toBe(
      "L'import du paquet a échoué : rien n'a été modifié. Vous pouvez réessayer ou annuler.",
    );
    expect(await b.files.message().innerText()).toContain('Fichier de synchronisation invalide.');
    await b.page.evaluate(() => {
      const store = IDBObjectStore.prototype as IDBObjectStore & { realPut?: IDBObjectStore['put'] };
      if (store.realPut) store.put = store.realPut;
    });
    await b.files.applyPackage();
    await expect
      .poll(() => b.files.message().innerText())
      .toContain('Synchronisation : 0 ajouté(s), 0 mis à jour, 2 supprimé(s), 0 conflit(s) à arbitrer.');
    await b.page.getByTestId('nav-module1').click();
    await b.frame.waitFor('module', 'module1');
    await b.page.locator('tr[data-id="ex-module1-1"]').waitFor();
    expect(await b.page.locator('tr[data-id="ex-module1-2"]').count()).toBe(0);
  });
});

describe('a record that cannot be shown', () => {
  it('refuses it in a package, and the same record already in the store is listed as text', async () => {
    // A value no screen can turn into text as it stands.
    const record = {
      id: 'bizarre-1',
      code_projet: 'PRJ-X',
      intitule_projet: { toString: 1 },
      op_uuid: 'op-bizarre',
      version_enregistrement: 1,
      cree_le: '2026-12-01T08:00:00.000Z',
      modifie_le: '2026-12-01T08:00:00.000Z',
      est_exemple: false,
      est_formation: false,
    };
    const path = join(folder, 'sync-ong-1764576000000.json');
    await writeFile(
      path,
      JSON.stringify({ version_format: 1, tables: { projets_conventions_ong: [record] }, tombstones: [] }),
    );
    const b = await installation('Berthe');
    await b.files.choosePackage(path);
    await expect
      .poll(() => b.files.message().innerText())
      .toContain(
        'Fichier de synchronisation invalide. Projets, Conventions & Bailleurs : ' +
          'Le champ « intitule_projet » doit contenir un texte, un nombre, oui/non ou rien.',
      );
    expect(await b.files.previewDialog().count()).toBe(0);

    // The same record written straight into the store, as an earlier build could have.
    await putRecord(b.page, 'projets_conventions_ong', record);
    await b.page.getByTestId('nav-module1').click();
    await b.frame.waitFor('module', 'module1');
    await expect
      .poll(() => b.page.locator('tr[data-id="bizarre-1"]').innerText())
      .toContain('{"toString":1}');
    await b.page.getByTestId('nav-accueil').click();
    await b.page.getByTestId('kpi-total-fiches').waitFor();
  });
});

describe('encrypted backup', () => {
  it('restores on a fresh installation with the same counts on the dashboard', async () => {
    const a = await installation('Ahmed');
    await a.page.getByTestId('btn-generer-exemples').click();
    await expect.poll(() => a.files.message().innerText()).toContain('15 exemples créés.');
    await a.page.getByTestId('btn-exporter-sauvegarde').click();
    await a.page.getByTestId('input-phrase-sauvegarde').fill('court');
    await a.page.getByTestId('confirmer-sauvegarde').click();
    expect(await a.page.getByTestId('erreur-sauvegarde').innerText()).toBe(
      'La phrase secrète doit contenir au moins 6 caractères.',
    );
    // Back closes the sheet and leaves the settings where they are.
    await a.page.goBack();
    await a.files.backupDialog().waitFor({ state: 'detached' });
    expect(await a.frame.current()).toBe('parametres');
    const file = await a.files.exportBackup('baobab-2026');
    expect(file).toMatch(/ong-sauvegarde-\d{13}\.talvek\.json$/);
    await expect
      .poll(() => a.files.message().innerText())
      .toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. /);
    await a.page.getByTestId('nav-accueil').click();
    const total = await a.page.getByTestId('kpi-total-fiches').innerText();

    const c = await installation('Chantal');
    await c.files.chooseBackup(file);
    await c.files.submitPassphrase('mauvaise-phrase');
    await expect
      .poll(() => c.page.getByTestId('erreur-sauvegarde').innerText())
      .toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    await shot(c.page, 'sauvegarde-erreur');
    await c.files.submitPassphrase('baobab-2026');
    await c.files.backupDialog().waitFor({ state: 'detached' });
    expect(await c.files.message().innerText()).toContain('Sauvegarde restaurée : 5 module(s), 15 fiche(s).');
    await c.page.getByTestId('nav-accueil').click();
    await c.frame.waitFor('accueil');
    await expect.poll(() => c.page.getByTestId('kpi-total-fiches').innerText()).toBe(total);
  });

  it('restores a file made elsewhere whose identity has fields of the wrong type, and the screens still show', async () => {
    // Written by an independent implementation from the file format alone.
    const content = {
      application: 'com.talvek.ombrel',
      exporte_le: '2026-12-01T08:00:00.000Z',
      structure: { nomOrganisme: 42, niveaux: 'Direction', villeSignature: 'Dolisie', afficherLogo: 'oui' },
      projets_conventions_ong: [],
    };
    const sel = randomBytes(16);
    const iv = randomBytes(12);
    const key = pbkdf2Sync('baobab-2026', sel, 600000, 32, 'sha256');
    const cipher = createCipheriv('aes-256-gcm', key, iv);
    const sealed = Buffer.concat([
      cipher.update(JSON.stringify(content), 'utf8'),
      cipher.final(),
      cipher.getAuthTag(),
    ]);
    const path = join(folder, 'ong-sauvegarde-1764576000000.talvek.json');
    const file = {
      version: 1,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: 600000,
      sel: [...sel],
      iv: [...iv],
      donnees: [...sealed],
    };
    await writeFile(path, JSON.stringify(file, null, 2));

    const c = await installation('Chantal');
    await c.files.chooseBackup(path);
    await c.files.submitPassphrase('baobab-2026');
    await c.files.backupDialog().waitFor({ state: 'detached' });
    expect(await c.files.message().innerText()).toContain('Sauvegarde restaurée : 1 module(s), 0 fiche(s).');
    expect(await c.page.getByTestId('param-nom-org').inputValue()).toBe('Mon Entreprise');
    await c.page.getByTestId('nav-accueil').click();
    await c.frame.waitFor('accueil');
    expect(await c.page.getByTestId('titre-tableau-de-bord').textContent()).toBe(
      'Tableau de bord — Mon Entreprise',
    );
    await c.page.reload();
    await c.frame.waitFor('accueil');
    expect(await c.page.getByTestId('titre-tableau-de-bord').textContent()).toBe(
      'Tableau de bord — Mon Entreprise',
    );
  });
});
