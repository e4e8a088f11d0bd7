import { afterEach, describe, expect, it, vi } from 'vitest';
import { getEntry, putEntry } from '../core/store/entries';
import { readJournal } from '../core/store/journal';
import { putRaw } from '../core/store/records';
import { PREVENTIVE_COPY_KEY, type PreventiveCopy } from '../core/store/preventiveCopy';
import { failWritesAfter } from '../test/faults';
import { sha256Hex, testPublisher } from '../test/manifests';
import { PROJECTS, storedRecord } from '../test/records';
import { openTestStore } from '../test/store';
import { installUpdate, installerFileName, type InstallDeps, type Progress } from './installUpdate';

const publisher = testPublisher();
const INSTALLER = new TextEncoder().encode('!<arch>\n' + 'x'.repeat(4000));
const DIGEST = sha256Hex(INSTALLER);

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

async function setUp(overrides: Partial<InstallDeps> = {}) {
  const { store } = await openTestStore();
  await putRaw(store, PROJECTS, [storedRecord('p1'), storedRecord('p2', { est_formation: true })]);
  await putEntry(store, 'parametres', 'structure', { nomOrganisme: 'ONG Espoir du Pool' });
  const steps: Progress[] = [];
  const deps: InstallDeps = {
    store,
    utilisateur: 'awa',
    identifiantPaquet: 'com.talvek.ombrel',
    clesVerification: [publisher.publicKey],
    onProgress: (p) => steps.push(p),
    fetch: vi.fn(async () => new Response(INSTALLER, { status: 200 })) as unknown as typeof fetch,
    saveFile: vi.fn(async (nom: string) => ({ ok: true, chemin: nom, message: '' })),
    ...overrides,
  };
  return { store, deps, steps };
}

const journalActions = async (store: Awaited<ReturnType<typeof setUp>>['store']) =>
  (await readJournal(store)).map((e) => `${e.action} ${e.cible} ${e.details}`).reverse();

describe('installUpdate through the host', () => {
  it('copies the data, journals it, hands the digest to the host and journals the install', async () => {
    const hostInstall = vi.fn(async (_url: string, _name: string, sha: string) => ({
      ok: true,
      path: '/tmp/u.deb',
      sha256: sha,
      message: 'Paquet vérifié.',
    }));
    const { store, deps, steps } = await setUp({ hostInstall });
    const manifest = publisher.manifest('2.2.0', {
      sha256_binaire: DIGEST.toUpperCase(),
      filename: undefined,
    });
    const outcome = await installUpdate(deps, manifest);

    expect(outcome).toEqual({ ok: true, cheminLocal: '/tmp/u.deb', message: 'Paquet vérifié.' });
    expect(hostInstall).toHaveBeenCalledWith(
      manifest.download_url,
      'TALVEK_ombrel_v2.2.0.deb',
      DIGEST,
      JSON.stringify(manifest),
    );
    expect(steps.map((s) => s.pourcent)).toEqual([2, 5, 20, 100]);
    const copy = (await getEntry<PreventiveCopy>(store, 'meta', PREVENTIVE_COPY_KEY))?.valeur;
    expect(copy).toMatchObject({
      version_avant_maj: '2.1.0',
      identifiant_paquet: 'com.talvek.ombrel',
      total_fiches: 2,
      structure: { nomOrganisme: 'ONG Espoir du Pool' },
      comptes_nb: 0,
    });
    expect(copy?.tables[PROJECTS]).toHaveLength(2);
    expect(await journalActions(store)).toEqual([
      'SAUVEGARDE_PREVENTIVE_MAJ 2.1.0 2 fiche(s) protégées',
      `INSTALLATION_MAJ_VERIFIEE 2.2.0 ${DIGEST.slice(0, 16)}`,
    ]);
  });

  it('reports the host refusal and keeps the preventive copy', async () => {
    const hostInstall = vi.fn(async () => {
      throw new Error(
        'Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.',
      );
    });
    const { store, deps } = await setUp({ hostInstall });
    const outcome = await installUpdate(deps, publisher.manifest('2.2.0', { sha256_binaire: DIGEST }));
    expect(outcome.ok).toBe(false);
    expect(outcome.message).toMatch(
      /^Échec de la mise à jour \w+ : Contrôle SHA-256 refusé : fichier supprimé automatiquement\./,
    );
    expect(await journalActions(store)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ 2.1.0 2 fiche(s) protégées']);
  });

  it('starts nothing when the manifest no longer verifies, or when the copy cannot be written', async () => {
    const hostInstall = vi.fn();
    const { store, deps } = await setUp({ hostInstall });
    const tampered = {
      ...publisher.manifest('2.2.0'),
      download_url: 'https://ailleurs.test/x.deb',
      slug: 'autre',
    };
    expect(await installUpdate(deps, tampered)).toEqual({
      ok: false,
      message: 'Signature numérique Ed25519 refusée par votre application.',
    });
    restore = failWritesAfter(0);
    const outcome = await installUpdate(deps, publisher.manifest('2.2.0'));
    expect(outcome.ok).toBe(false);
    restore();
    restore = undefined;
    expect(hostInstall).not.toHaveBeenCalled();
    expect(await getEntry(store, 'meta', PREVENTIVE_COPY_KEY)).toBeUndefined();
    expect(await readJournal(store)).toHaveLength(0);
  });
});

describe('installUpdate in a plain browser', () => {
  it('checks the SHA-256 of the bytes before saving, and journals the verified download', async () => {
    const { store, deps, steps } = await setUp();
    const outcome = await installUpdate(
      deps,
      publisher.manifest('2.2.0', { sha256_binaire: DIGEST, platform: 'android' }),
    );
    expect(outcome.ok).toBe(true);
    expect(outcome.message).toBe(
      "Fichier de mise à jour v2.2.0 vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.",
    );
    expect(deps.saveFile).toHaveBeenCalledWith(
      'TALVEK_ombrel_v2.2.0.apk',
      'application/vnd.android.package-archive',
      expect.any(String),
      true,
    );
    expect(steps.at(-1)).toEqual({ pourcent: 100, etape: 'Mise à jour vérifiée prête.' });
    expect(steps.some((s) => s.etape.startsWith('Téléchargement : '))).toBe(true);
    expect((await journalActions(store)).at(-1)).toBe(
      `TELECHARGEMENT_MAJ_VERIFIEE 2.2.0 ${DIGEST.slice(0, 16)}`,
    );
  });

  it.each([
    [
      'damaged bytes',
      async () => new Response(new Uint8Array([1, 2, 3]), { status: 200 }),
      'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.',
    ],
    [
      'an HTTP error',
      async () => new Response('absent', { status: 404 }),
      'Le téléchargement a été interrompu (code 404). Appuyez sur Réessayer.',
    ],
    [
      'a transfer cut half-way',
      async () =>
        new Response(
          new ReadableStream({
            start(controller) {
              controller.enqueue(new Uint8Array(10));
              controller.error(new Error('coupé'));
            },
          }),
          { status: 200 },
        ),
      'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.',
    ],
  ])('saves nothing after %s', async (_name, answer, message) => {
    const { deps } = await setUp({ fetch: vi.fn(answer) as unknown as typeof fetch });
    expect(await installUpdate(deps, publisher.manifest('2.2.0', { sha256_binaire: DIGEST }))).toEqual({
      ok: false,
      message,
    });
    expect(deps.saveFile).not.toHaveBeenCalled();
  });
});

describe('installerFileName', () => {
  it.each([
    [{ filename: 'Ombrel-2.2.0.deb', platform: 'linux' }, 'Ombrel-2.2.0.deb'],
    [{ platform: 'windows' }, 'TALVEK_ombrel_v2.2.0.exe'],
    [{ platform: 'linux' }, 'TALVEK_ombrel_v2.2.0.deb'],
    [{ platform: 'ios' }, 'TALVEK_ombrel_v2.2.0.apk'],
  ])('%o gives %s', (fields, name) => {
    expect(installerFileName({ latest_version: '2.2.0', ...fields }, 'com.talvek.ombrel')).toBe(name);
  });
});
