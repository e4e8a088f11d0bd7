import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './hostWindow';

const byTestId = (id: string): string => `[data-testid="${id}"]`;

/** Waits until the print operation has written the whole file (pdfinfo reads it). */
async function printedPdf(path: string, timeoutMs = 30_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  let lastSize = -1;
  for (;;) {
    if (existsSync(path)) {
      const size = statSync(path).size;
      if (size > 0 && size === lastSize) {
        try {
          execFileSync('pdfinfo', [path], { stdio: 'pipe' });
          return;
        } catch {
          // still being written
        }
      }
      lastSize = size;
    }
    if (Date.now() > until) throw new Error(`nothing printed to ${path}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

describe('printing from the window', () => {
  let host: HostWindow;
  const output = join(mkdtempSync(join(tmpdir(), 'talvek-impression-')), 'journal.pdf');

  beforeAll(async () => {
    host = await HostWindow.open(undefined, { args: [`--imprimer-vers=${output}`] });
  });

  afterAll(async () => {
    await host?.close();
  });

  it('numbers every printed page of the journal statement "Page n sur N"', async () => {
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
    await printedPdf(output);

    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [output], { encoding: 'utf8' }))?.[1]);
    expect(pages).toBeGreaterThan(1);
    const text = execFileSync('pdftotext', ['-layout', output, '-'], { encoding: 'utf8' });
    const perPage = text.split('\f').filter((page) => page.trim() !== '');
    expect(perPage).toHaveLength(pages);
    perPage.forEach((page, i) => expect(page).toContain(`Page ${i + 1} sur ${pages}`));
  });
});
