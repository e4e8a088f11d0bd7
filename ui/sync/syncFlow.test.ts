import { describe, expect, it } from 'vitest';
import { bulkDelete, putRaw, readAll } from '../core/store/records';
import { base64ToBytes, type SaveOutcome } from '../documents/saveFile';
import { PROJECTS, storedRecord } from '../test/records';
import { openTestStore } from '../test/store';
import { exportSyncPackage, importSyncFile, SYNC_FILE_INVALID } from './syncFlow';

describe('sync package file', () => {
  it('carries records and deletions from one installation to another with the team messages', async () => {
    const a = await openTestStore();
    await putRaw(a.store, PROJECTS, [
      storedRecord('r1'),
      storedRecord('r2'),
      storedRecord('t1', { est_formation: true }),
    ]);
    await bulkDelete(a.store, PROJECTS, ['r2'], 'chef');
    let written: { name: string; text: string } | undefined;
    const save = async (name: string, _type: string, base64: string): Promise<SaveOutcome> => {
      written = { name, text: new TextDecoder().decode(base64ToBytes(base64)) };
      return { ok: true, chemin: name, message: `Fichier « ${name} » téléchargé.` };
    };
    const message = await exportSyncPackage({ store: a.store, device: 'ong-a', save, now: a.clock.now });
    expect(written?.name).toBe(`sync-ong-${a.clock.now().getTime()}.json`);
    expect(message).toBe(
      `Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier « ${written?.name} » téléchargé.`,
    );
    const pkg = JSON.parse(written?.text ?? '');
    expect(written?.text).toBe(JSON.stringify(pkg, null, 2));
    expect(pkg).toMatchObject({
      version_format: 1,
      appareil_emetteur: 'ong-a',
      genere_le: a.clock.now().toISOString(),
    });

    const b = await openTestStore();
    await putRaw(b.store, PROJECTS, [storedRecord('r2'), storedRecord('r1', { statut: 'Clôturé' })]);
    const outcome = await importSyncFile({
      store: b.store,
      file: new Blob([written?.text ?? '']),
      user: 'chef',
    });
    expect(outcome.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 1 conflit(s) à arbitrer.',
    );
    expect(outcome.conflicts.map((c) => [c.id, c.source])).toEqual([['r1', 'paquet']]);
  });

  it.each(['{"tables": ', '"texte"', ''])(
    'answers %j with the invalid-file message and writes nothing',
    async (text) => {
      const { store } = await openTestStore();
      const outcome = await importSyncFile({ store, file: new Blob([text]), user: 'chef' });
      expect(outcome).toEqual({ message: SYNC_FILE_INVALID, conflicts: [] });
      expect(await readAll(store, PROJECTS)).toEqual([]);
    },
  );
});
