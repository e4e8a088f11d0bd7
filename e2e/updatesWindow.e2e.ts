/**
 * The update commands through the real window's bridge: they run on a worker thread and their
 * answer comes back to the page from the main loop. Only refusals are exercised here (no address
 * the commands would reach, no manifest the host trusts); the network paths are covered against a
 * loopback HTTPS server in the host's own tests.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './host/hostWindow';

// A certified manifest with a well-formed signature that none of the built-in keys made.
const manifest = {
  ok: true,
  latest_version: '9.9.9',
  statut_certification: 'CERTIFIEE_100_POURCENT',
  sha256_binaire: 'a'.repeat(64),
  signature_ed25519_v2: 'A'.repeat(86),
  slug: 'ombrel',
  version_code: 90909,
  download_url: 'https://www.talvek.org/telechargements/ombrel.deb',
};
const download = {
  url: manifest.download_url,
  nomFichier: 'ombrel.deb',
  sha256Attendu: manifest.sha256_binaire,
  manifeste: JSON.stringify(manifest),
};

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
      { ...download, url: 'https://exemple.test/ombrel.deb' },
      'Destination de téléchargement non autorisée (UNI-33).',
    ],
    [
      'a download whose manifest no key of the application signed, before any traffic',
      'telecharger_et_lancer_maj_exe',
      download,
      'Signature numérique Ed25519 refusée par votre application.',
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
