/**
 * The update commands through the real window's bridge: they run on a worker thread and their
 * answer comes back to the page from the main loop. Only refusals are exercised here (no address
 * the commands would reach); the network paths are covered against a loopback HTTPS server in the
 * host's own tests.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './host/hostWindow';

describe('update commands in the window', () => {
  let host: HostWindow;

  beforeAll(async () => {
    host = await HostWindow.open();
  });

  afterAll(async () => {
    await host?.close();
  });

  it.each([
    [
      'a manifest address outside the update host',
      'verifier_manifeste_maj_http',
      { url: 'https://exemple.test/wp-json/talvek/v2/update/manifest' },
      'Destination manifeste non autorisée (UNI-33).',
    ],
    [
      'a download outside the update host',
      'telecharger_et_lancer_maj_exe',
      { url: 'https://exemple.test/ombrel.deb', nomFichier: 'ombrel.deb', sha256Attendu: 'a'.repeat(64) },
      'Destination de téléchargement non autorisée (UNI-33).',
    ],
    [
      'a missing argument, refused before any worker starts',
      'telecharger_et_lancer_maj_exe',
      { url: 'https://exemple.test/ombrel.deb', nomFichier: 'ombrel.deb' },
      'Argument manquant « sha256Attendu » pour la commande telecharger_et_lancer_maj_exe.',
    ],
  ])('answers %s with its French text', async (_label, command, args, message) => {
    expect(await host.invoke(command, args)).toEqual({ ok: false, value: message });
  });

  it('keeps answering other commands after a worker has answered', async () => {
    const refusals = await Promise.all(
      Array.from({ length: 3 }, () =>
        host.invoke('verifier_manifeste_maj_http', {
          url: 'http://www.talvek.org/wp-json/talvek/v2/update/manifest',
        }),
      ),
    );
    expect(refusals.every((r) => r.value === 'Destination manifeste non autorisée (UNI-33).')).toBe(true);
    expect(await host.invoke('ouvrir_url_externe', { url: 'http://wa.me/1' })).toMatchObject({ ok: false });
  });
});
