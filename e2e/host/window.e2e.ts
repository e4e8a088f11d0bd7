import { chmodSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { HostWindow } from './hostWindow';

// One window for the whole file, used by each test in turn: the first finds it freshly started,
// the others navigate it and save into its documents folder.
describe.sequential('one host window, used in turn', () => {
  let host: HostWindow;

  /** Waits until the window shows `url`: the navigation asked for has been made. */
  async function shows(url: string): Promise<void> {
    while ((await host.session.url()) !== url) await new Promise((resolve) => setTimeout(resolve, 50));
  }

  // A refused navigation leaves no trace to wait for: the page is given the time a permitted one
  // takes here, then read.
  const refusalTime = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 500));

  beforeAll(async () => {
    host = await HostWindow.open();
  });

  afterAll(async () => {
    await host?.close();
  });

  it('starts the embedded interface on the owner set-up of a fresh installation', async () => {
    expect(await host.session.title()).toBe('TALVEK Ombrel Pro');
    expect(await host.session.url()).toBe('app://localhost/index.html');
    expect(await host.session.waitForText('[data-testid="assistant-proprietaire"]')).not.toBe('');
    const rect = await host.session.windowRect();
    expect([rect.width, rect.height]).toEqual([1200, 800]);
    if (process.env.TALVEK_SCREENSHOTS) {
      writeFileSync(
        join(process.env.TALVEK_SCREENSHOTS, 'window.png'),
        await host.session.screenshot(),
        'base64',
      );
    }
  });

  it('saves a file through the bridge and answers its path, bytes intact', async () => {
    const bytes = Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 37 + 11) % 256));
    const answer = await host.invoke('enregistrer_fichier_local', {
      dossierApp: 'Rapports ONG',
      nomFichier: 'Décaissements été.csv',
      contenuBase64: bytes.toString('base64'),
      ouvrirApres: false,
    });
    const expected = join(host.documents, 'Rapports ONG', 'D_caissements _t_.csv');
    expect(answer).toEqual({ ok: true, value: expected });
    expect(readFileSync(expected).equals(bytes)).toBe(true);
  });

  it.each([
    [
      'bad base64',
      'enregistrer_fichier_local',
      { dossierApp: 'T', nomFichier: 'a.pdf', contenuBase64: 'QUJD\n', ouvrirApres: false },
      'Caractère base64 invalide',
    ],
    [
      'an argument of the wrong type',
      'enregistrer_fichier_local',
      { dossierApp: 'T', nomFichier: 'a.pdf', contenuBase64: 'QUJD', ouvrirApres: 'oui' },
      'Argument « ouvrirApres » invalide pour la commande enregistrer_fichier_local : un booléen est attendu.',
    ],
    [
      'a refused address',
      'ouvrir_url_externe',
      { url: 'http://wa.me/1' },
      "Seule l'ouverture volontaire de WhatsApp ou des pages officielles de TALVEK est autorisée.",
    ],
    ['an unknown command', 'formater_disque', {}, 'Commande inconnue : formater_disque'],
  ])('answers the French error text for %s', async (_label, command, args, message) => {
    expect(await host.invoke(command, args)).toEqual({ ok: false, value: message });
  });

  it('navigates within its own pages but refuses to leave them', async () => {
    await host.session.execute("location.href = 'app://localhost/index.html?retour=1';");
    await shows('app://localhost/index.html?retour=1');
    await host.session.execute("location.href = 'http://127.0.0.1:9/ailleurs';");
    await refusalTime();
    expect(await host.session.url()).toBe('app://localhost/index.html?retour=1');
  });

  it.each([
    ['a blank page', "'about:blank'"],
    ['a data: page', "'data:text/html,<p>ailleurs</p>'"],
    ['a blob: page', "URL.createObjectURL(new Blob(['<p>ailleurs</p>'], { type: 'text/html' }))"],
  ])('keeps %s out of the window, which would keep the bridge', async (_label, address) => {
    await host.session.execute("location.href = 'app://localhost/index.html?reste=1';");
    await shows('app://localhost/index.html?reste=1');
    await host.session.execute(`location.href = ${address};`);
    await refusalTime();
    expect(await host.session.url()).toBe('app://localhost/index.html?reste=1');
  });

  describe('replacing a saved file', () => {
    // Each test saves into a folder of its own.
    let tests = 0;
    let folderName = '';
    const folder = (): string => join(host.documents, folderName);
    beforeEach(() => {
      tests += 1;
      folderName = `Remplacements ${tests}`;
    });
    const save = (name: string): Promise<{ ok: boolean; value: unknown }> =>
      host.invoke('enregistrer_fichier_local', {
        dossierApp: folderName,
        nomFichier: name,
        contenuBase64: Buffer.from('nouveau').toString('base64'),
        ouvrirApres: false,
      });

    it('refuses a file marked read-only and leaves it as it was', async () => {
      mkdirSync(folder(), { recursive: true });
      const target = join(folder(), 'verrouille.csv');
      writeFileSync(target, 'ancien');
      chmodSync(target, 0o444);
      expect(await save('verrouille.csv')).toEqual({
        ok: false,
        value: 'Écriture fichier impossible : Permission denied',
      });
      expect(readFileSync(target, 'utf8')).toBe('ancien');
      expect(readdirSync(folder())).toEqual(['verrouille.csv']);
    });

    it('never writes through a file or link that already bears a temporary name', async () => {
      mkdirSync(folder(), { recursive: true });
      const victim = join(host.root, 'autre-fichier.txt');
      writeFileSync(victim, 'intact');
      // The name a fixed-name writer would use, planted as a link to another file.
      symlinkSync(victim, join(folder(), '.talvek-ecriture-en-cours'));
      expect(await save('rapport.csv')).toEqual({ ok: true, value: join(folder(), 'rapport.csv') });
      expect(readFileSync(victim, 'utf8')).toBe('intact');
      expect(readFileSync(join(folder(), 'rapport.csv'), 'utf8')).toBe('nouveau');
      expect(readdirSync(folder()).sort()).toEqual(['.talvek-ecriture-en-cours', 'rapport.csv']);
    });
  });
});
