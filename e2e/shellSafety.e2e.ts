import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { crc32 } from 'node:zlib';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { FramePage } from './pages/framePage';
import { JournalPage } from './pages/journalPage';
import { LockPage } from './pages/lockPage';
import { AppSite } from './sites/appSite';
import { ownerSignedIn } from './support/ownerSignedIn';

let app: AppSite;

beforeAll(async () => {
  app = await AppSite.start();
});

afterAll(async () => {
  await app?.close();
});

/** Makes the page's store refuse `method` on the object store `storeName` from now on. */
async function breakStore(page: Page, target: 'put' | 'add' | 'index', storeName: string): Promise<void> {
  await page.evaluate(
    ([method, name]) => {
      const proto = IDBObjectStore.prototype as unknown as Record<string, (...args: unknown[]) => unknown>;
      const original = proto[method] as (...args: unknown[]) => unknown;
      proto[method] = function (this: IDBObjectStore, ...args: unknown[]) {
        if (this.name === name) throw new DOMException('Espace de stockage épuisé', 'QuotaExceededError');
        return original.apply(this, args);
      };
    },
    [target, storeName] as const,
  );
}

/** The actions of the journal, oldest first, read straight from the store. */
async function journalActions(page: Page): Promise<string[]> {
  return page.evaluate(
    () =>
      new Promise<string[]>((resolve, reject) => {
        const request = indexedDB.open('talvek_com_talvek_ombrel');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const all = request.result
            .transaction('journal')
            .objectStore('journal')
            .index('ordre_chaine')
            .getAll();
          all.onsuccess = () => {
            request.result.close();
            resolve((all.result as { action: string }[]).map((e) => e.action));
          };
          all.onerror = () => reject(all.error);
        };
      }),
  );
}

/** The organisation's name as the store keeps it. */
async function storedOrganisation(page: Page): Promise<string> {
  return page.evaluate(
    () =>
      new Promise<string>((resolve, reject) => {
        const request = indexedDB.open('talvek_com_talvek_ombrel');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const get = request.result.transaction('parametres').objectStore('parametres').get('structure');
          get.onsuccess = () => {
            request.result.close();
            resolve((get.result as { valeur: { nomOrganisme: string } }).valeur.nomOrganisme);
          };
        };
      }),
  );
}

describe('the lock', () => {
  it('closes the open document: whoever unlocks lands on the dashboard with nothing open', async () => {
    const page = await ownerSignedIn(app, { clock: true });
    const frame = new FramePage(page);
    await frame.choose('nav-journal');
    await new JournalPage(page).waitShown();
    await page.getByTestId('btn-pdf-journal').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();

    // Nobody touches the window for a quarter of an hour: the inactivity lock fires.
    await page.clock.runFor(16 * 60_000);
    const lock = new LockPage(page);
    await lock.waitShown();
    expect(await page.getByTestId('visualiseur-a4-interne').count()).toBe(0);
    await lock.unlock(undefined, '246810');
    await frame.waitFor('accueil');
    // Whatever the unlock set going, on its timers or its queued renders, has run.
    await page.clock.runFor(1_000);
    await frame.settled();
    expect(await page.getByTestId('visualiseur-a4-interne').count()).toBe(0);
  });

  it("forgets the register's search: the next person does not see what was looked for", async () => {
    const page = await ownerSignedIn(app, { clock: true });
    const frame = new FramePage(page);
    await frame.choose('nav-module3');
    await page.getByTestId('recherche-module3').fill('Mariam Koné');
    await frame.choose('nav-accueil');
    await page.clock.runFor(16 * 60_000);
    const lock = new LockPage(page);
    await lock.waitShown();
    await lock.unlock(undefined, '246810');
    await frame.waitFor('accueil');
    await frame.choose('nav-module3');
    await frame.waitFor('module', 'module3');
    expect(await page.getByTestId('recherche-module3').inputValue()).toBe('');
  });
});

describe('shell documents', () => {
  it.each([
    ['btn-pdf-journal', /^Le document n'a pas pu être préparé : /],
    ['btn-imprimer-journal', /^Erreur d'impression : /],
  ])('say on the journal screen why %s could not make the statement', async (button, message) => {
    const page = await ownerSignedIn(app);
    await new FramePage(page).choose('nav-journal');
    const journal = new JournalPage(page);
    await journal.waitShown();
    await journal.rows().first().waitFor();
    await breakStore(page, 'index', 'journal');
    await page.getByTestId(button).click();
    const alert = page.locator('[data-testid="ecran-journal"] [role="alert"]');
    await alert.waitFor();
    expect(await alert.textContent()).toMatch(message);
    expect(await page.getByTestId('visualiseur-a4-interne').count()).toBe(0);
  });
});

describe('saving the organisation identity', () => {
  async function settings(page: Page): Promise<void> {
    await page.getByTestId('bouton-parametres').click();
    await new FramePage(page).waitFor('parametres');
  }

  it('journals a double click once', async () => {
    const page = await ownerSignedIn(app);
    await settings(page);
    await page.getByTestId('param-nom-org').fill('ONG Deux Clics');
    await page.getByTestId('btn-sauver-structure').dblclick();
    await page.getByText('Identité et préférences documentaires enregistrées.').waitFor();
    // A later save: its entry is written after anything the second click could have started.
    await page.getByTestId('param-nom-org').fill('ONG Trois Clics');
    await page.getByTestId('btn-sauver-structure').click();
    await expect.poll(() => storedOrganisation(page)).toBe('ONG Trois Clics');
    expect((await journalActions(page)).filter((a) => a === 'MAJ_PARAMETRES')).toHaveLength(2);
  });

  it('keeps neither the identity nor its journal entry when the journal cannot be written', async () => {
    const page = await ownerSignedIn(app);
    await settings(page);
    await page.getByTestId('param-nom-org').fill('ONG Sans Trace');
    await breakStore(page, 'add', 'journal');
    await breakStore(page, 'put', 'journal');
    await page.getByTestId('btn-sauver-structure').click();
    await page.getByText("L'enregistrement a échoué", { exact: false }).waitFor();
    await page.reload();
    await page.getByTestId('accueil').waitFor();
    expect(await storedOrganisation(page)).not.toBe('ONG Sans Trace');
    expect(await journalActions(page)).not.toContain('MAJ_PARAMETRES');
  });

  it('shows no imported image on the documents when it could not be stored', async () => {
    const page = await ownerSignedIn(app);
    await settings(page);
    await breakStore(page, 'put', 'parametres');
    // A 1 × 1 PNG.
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
      'base64',
    );
    await page
      .getByTestId('import-logo')
      .setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png });
    await page.getByText("L'enregistrement a échoué", { exact: false }).waitFor();
    // The organisation's visuals only: the certificates' issuer shows its own images beside them.
    const visuals = page.locator('section.talvek-carte', { has: page.getByTestId('import-logo') });
    expect(await visuals.locator('.talvek-apercu-visuel img').count()).toBe(0);
  });
});

describe('images of the identity', () => {
  /** The identity as stored, read straight from the store. */
  async function storedStructure(page: Page): Promise<Record<string, unknown>> {
    return page.evaluate(
      () =>
        new Promise<Record<string, unknown>>((resolve, reject) => {
          const request = indexedDB.open('talvek_com_talvek_ombrel');
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            const get = request.result.transaction('parametres').objectStore('parametres').get('structure');
            get.onsuccess = () => {
              request.result.close();
              resolve((get.result as { valeur: Record<string, unknown> }).valeur);
            };
          };
        }),
    );
  }

  /** A small blue picture drawn by the page's own canvas, as a data address of the given type. */
  function drawnImage(page: Page, type: string): Promise<string> {
    return page.evaluate((mime) => {
      const canvas = document.createElement('canvas');
      canvas.width = 6;
      canvas.height = 4;
      const context = canvas.getContext('2d');
      if (context) {
        context.fillStyle = '#1D3F91';
        context.fillRect(0, 0, 6, 4);
      }
      return canvas.toDataURL(mime);
    }, type);
  }

  it('are redrawn at import, and refused before decoding when they announce a huge size', async () => {
    const page = await ownerSignedIn(app);
    const drawn = await drawnImage(page, 'image/png');
    // The same picture carrying a text chunk of its own before the end chunk.
    const png = Buffer.from(drawn.split(',')[1] ?? '', 'base64');
    const body = Buffer.concat([Buffer.from('tEXt'), Buffer.from('Comment\0charge-etrangere')]);
    const chunk = Buffer.alloc(body.length + 8);
    chunk.writeUInt32BE(body.length - 4, 0);
    body.copy(chunk, 4);
    chunk.writeUInt32BE(crc32(body), body.length + 4);
    const foreign = Buffer.concat([png.subarray(0, png.length - 12), chunk, png.subarray(png.length - 12)]);

    await page.getByTestId('bouton-parametres').click();
    await page.getByTestId('import-signature').setInputFiles({
      name: 'signature.png',
      mimeType: 'image/png',
      buffer: foreign,
    });
    await page.getByText('Visuel importé et activé pour vos documents A4.').waitFor();
    const stored = String((await storedStructure(page)).signatureDataUrl);
    expect(stored).toMatch(/^data:image\/png;base64,/);
    const storedBytes = Buffer.from(stored.split(',')[1] ?? '', 'base64');
    expect(storedBytes.includes('charge-etrangere')).toBe(false);
    expect(storedBytes.readUInt32BE(16)).toBe(6);

    // A header announcing 50 000 × 50 000 pixels.
    const bomb = Buffer.from(png);
    bomb.writeUInt32BE(50_000, 16);
    bomb.writeUInt32BE(50_000, 20);
    await page
      .getByTestId('import-signature')
      .setInputFiles({ name: 'bombe.png', mimeType: 'image/png', buffer: bomb });
    await page
      .getByText('Cette image dépasse 4096 pixels de large ou de haut : choisissez une image plus petite.')
      .waitFor();
    expect(String((await storedStructure(page)).signatureDataUrl)).toBe(stored);
  });

  it('are stored as PNG at import, and a WebP stored earlier still prints', async () => {
    const page = await ownerSignedIn(app);
    const webp = await drawnImage(page, 'image/webp');
    expect(webp.startsWith('data:image/webp;base64,')).toBe(true);

    await page.getByTestId('bouton-parametres').click();
    await page.getByTestId('import-logo').setInputFiles({
      name: 'logo.webp',
      mimeType: 'image/webp',
      buffer: Buffer.from(webp.split(',')[1] ?? '', 'base64'),
    });
    await page.getByText('Visuel importé et activé pour vos documents A4.').waitFor();
    expect(String((await storedStructure(page)).logoDataUrl)).toMatch(/^data:image\/png;base64,/);

    // An identity stored before the conversion existed.
    const earlier = { ...(await storedStructure(page)), logoDataUrl: webp, afficherLogo: true };
    await page.evaluate(
      (valeur) =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.open('talvek_com_talvek_ombrel');
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            const tx = request.result.transaction('parametres', 'readwrite');
            tx.objectStore('parametres').put({ cle: 'structure', valeur });
            tx.oncomplete = () => {
              request.result.close();
              resolve();
            };
          };
        }),
      earlier,
    );
    await page.reload();
    await page.getByTestId('accueil').waitFor();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    const download = page.waitForEvent('download');
    await page.getByTestId('apercu-telecharger-pdf').click();
    expect((await download).suggestedFilename()).toMatch(/\.pdf$/);
    expect(await page.getByTestId('doc-statut').textContent()).not.toMatch(/Erreur/);
  });
});

describe('printing a shell document', () => {
  it('deals the statement out into sheets that each carry "Page n sur N" and fit one printed page', async () => {
    const page = await ownerSignedIn(app);
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.open('talvek_com_talvek_ombrel');
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            const tx = request.result.transaction('journal', 'readwrite');
            for (let i = 0; i < 60; i++) {
              tx.objectStore('journal').put({
                id: `entree-${i}`,
                horodatage: new Date(Date.UTC(2026, 10, 1, 8, i)).toISOString(),
                utilisateur: 'proprietaire',
                action: 'CONNEXION',
                cible: `session-${i}`,
                details: '',
                hash_precedent: '0'.repeat(64),
                hash_courant: String(i % 10).repeat(64),
              });
            }
            tx.oncomplete = () => {
              request.result.close();
              resolve();
            };
          };
        }),
    );
    await new FramePage(page).choose('nav-journal');
    await new JournalPage(page).rows().first().waitFor();
    await page.getByTestId('btn-imprimer-journal').click();
    // The frame stays a moment after printing: take its numbered page and print it here.
    const html = await page.waitForFunction(() => {
      const frame = document.querySelector('iframe');
      const doc = frame?.contentDocument;
      return doc?.querySelector('.numero-page') ? doc.documentElement.outerHTML : undefined;
    });
    const printed = await page.context().newPage();
    await printed.setContent(`<!doctype html>${String(await html.jsonValue())}`);
    const path = join(mkdtempSync(join(tmpdir(), 'talvek-feuilles-')), 'journal.pdf');
    writeFileSync(path, await printed.pdf({ preferCSSPageSize: true }));
    await printed.close();
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1]);
    expect(pages).toBeGreaterThan(1);
    const sheets = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' })
      .split('\f')
      .filter((sheet) => sheet.trim() !== '');
    expect(sheets).toHaveLength(pages);
    sheets.forEach((sheet, i) => {
      expect(sheet).toContain(`A4 Paysage · Page ${i + 1} sur ${pages}`);
      expect(sheet.match(/Page \d+ sur/g)).toHaveLength(1);
    });
  });
});
