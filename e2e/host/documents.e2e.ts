import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './hostWindow';

const byTestId = (id: string): string => `[data-testid="${id}"]`;

describe('documents saved from the window', () => {
  let host: HostWindow;

  beforeAll(async () => {
    host = await HostWindow.open();
  });

  afterAll(async () => {
    await host?.close();
  });

  it('writes "Enregistrer PDF" through the host into the user’s Documents folder', async () => {
    const { session } = host;
    await session.type(byTestId('champ-pin'), '246810');
    await session.click(byTestId('bouton-creer-proprietaire'));
    await session.element(byTestId('accueil'));
    await session.click(byTestId('acces-module1'));
    await session.click(byTestId('fiche-vierge-module1'));
    await session.element(byTestId('visualiseur-a4-interne'));
    await session.click(byTestId('apercu-telecharger-pdf'));

    let status = '';
    for (let tries = 0; tries < 100 && !status.startsWith('Fichier enregistré dans : '); tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      status = await session.findText(byTestId('doc-statut'));
    }
    const shown = /^Fichier enregistré dans : (.+\.pdf) \((Paysage|Portrait).*\)$/.exec(status);
    expect(shown, status).not.toBeNull();
    const path = shown?.[1] ?? '';
    expect(path.startsWith(host.documents + '/')).toBe(true);
    const folder = readdirSync(host.documents);
    expect(folder).toHaveLength(1);
    const saved = readdirSync(join(host.documents, folder[0] ?? ''));
    expect(saved).toEqual([expect.stringMatching(/^fiche-vierge-module1-(landscape|portrait)-\d+\.pdf$/)]);
    expect(readFileSync(path).subarray(0, 5).toString('latin1')).toBe('%PDF-');
  });
});
