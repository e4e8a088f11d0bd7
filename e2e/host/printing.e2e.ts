import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HOST_BINARY, HostWindow } from './hostWindow';

const byTestId = (id: string): string => `[data-testid="${id}"]`;

// Built beside the application.
const PRINT_TOOL = join(dirname(HOST_BINARY), 'print_to_pdf');

describe('printing from the window', () => {
  let host: HostWindow;
  const work = mkdtempSync(join(tmpdir(), 'talvek-impression-'));

  beforeAll(async () => {
    host = await HostWindow.open();
  });

  afterAll(async () => {
    await host?.close();
    rmSync(work, { recursive: true, force: true });
  });

  // A driven window does not run window.print(): the page the print frame hands to the engine is
  // taken from the frame and printed by WebKitGTK's print operation on the same display.
  it('numbers every page WebKitGTK prints of the journal statement "Page n sur N"', async () => {
    const { session } = host;
    await session.type(byTestId('champ-pin'), '246810');
    await session.click(byTestId('bouton-creer-proprietaire'));
    await session.element(byTestId('accueil'));
    // Enough journal entries for the statement to run over several pages.
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const request = indexedDB.open('talvek_com_talvek_ombrel');
       request.onsuccess = () => {
         const tx = request.result.transaction('journal', 'readwrite');
         for (let i = 0; i < 60; i++) {
           tx.objectStore('journal').put({
             id: 'entree-' + i, horodatage: new Date(Date.UTC(2026, 10, 1, 8, i)).toISOString(),
             utilisateur: 'proprietaire', action: 'CONNEXION', cible: 'session-' + i, details: '',
             hash_precedent: '0'.repeat(64), hash_courant: String(i % 10).repeat(64),
           });
         }
         tx.oncomplete = () => { request.result.close(); done(true); };
         tx.onerror = () => done(String(tx.error));
       };
       request.onerror = () => done(String(request.error));`,
    );
    await session.click(byTestId('nav-journal'));
    await session.element(byTestId('ligne-journal'));
    await session.click(byTestId('btn-imprimer-journal'));
    // The print frame is ready once it numbers its pages; the page answers as soon as it does.
    const html = await session.executeAsync<string>(
      `const done = arguments[arguments.length - 1];
       const look = () => {
         const doc = document.querySelector('iframe')?.contentDocument;
         if (doc && doc.querySelector('.numero-page')) done(doc.documentElement.outerHTML);
         else setTimeout(look, 50);
       };
       look();`,
      [],
      50_000,
    );
    expect(html).toContain('numero-page');
    const page = join(work, 'journal.html');
    const output = join(work, 'journal.pdf');
    writeFileSync(page, `<!doctype html>${html}`);
    execFileSync(PRINT_TOOL, [page, output, 'landscape'], {
      env: { ...process.env, DISPLAY: host.display, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' },
      timeout: 45_000,
    });

    if (process.env.TALVEK_SCREENSHOTS)
      copyFileSync(output, join(process.env.TALVEK_SCREENSHOTS, 'journal-imprime.pdf'));
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [output], { encoding: 'utf8' }))?.[1]);
    expect(pages).toBeGreaterThan(1);
    const text = execFileSync('pdftotext', ['-layout', output, '-'], { encoding: 'utf8' });
    const perPage = text.split('\f').filter((page) => page.trim() !== '');
    expect(perPage).toHaveLength(pages);
    perPage.forEach((page, i) => expect(page).toContain(`Page ${i + 1} sur ${pages}`));
  });
});
