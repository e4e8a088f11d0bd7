import { describe, expect, it } from 'vitest';
import { bulkDelete, putRaw, readAll } from '../core/store/records';
import { base64ToBytes, type SaveOutcome } from '../documents/saveFile';
import { PROJECTS, storedRecord } from '../test/records';
import { openTestStore } from '../test/store';
import {
  applySyncPackage,
  exportSyncPackage,
  importSyncFile,
  readSyncFile,
  SYNC_FILE_INVALID,
} from './syncFlow';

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
    const read = await readSyncFile({ store: b.store, file: new Blob([written?.text ?? '']) });
    if (!read.ok) throw new Error(read.message);
    expect(read.preview.rows.find((row) => row.table === PROJECTS)).toEqual({
      table: PROJECTS,
      fiches: 2,
      ajoutes: 0,
      remplaces: 0,
      supprimes: 1,
      conflits: 1,
    });
    expect((await readAll(b.store, PROJECTS)).map((r) => r.id).sort()).toEqual(['r1', 'r2']);

    // Written on this side between the preview and "Appliquer": the message counts what the merge did.
    await bulkDelete(b.store, PROJECTS, ['r2'], 'chef');
    const outcome = await applySyncPackage({ store: b.store, parsed: read.preview.parsed, user: 'chef' });
    expect(outcome.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.',
    );
    expect(outcome.conflicts.map((c) => [c.id, c.source])).toEqual([['r1', 'paquet']]);
  });

  it.each([
    ['truncated JSON', '{"tables": ', SYNC_FILE_INVALID],
    ['a text', '"texte"', SYNC_FILE_INVALID],
    ['an empty file', '', SYNC_FILE_INVALID],
    [
      'a record with a nested value',
      JSON.stringify({ tables: { [PROJECTS]: [storedRecord('r1', { statut: ['Clôturé'] })] } }),
      `${SYNC_FILE_INVALID} Projets, Conventions & Bailleurs : Le champ « statut » doit contenir un texte, un nombre, oui/non ou rien.`,
    ],
  ])(
    'answers %s with the invalid-file message, before any preview, and writes nothing',
    async (_label, text, message) => {
      const { store } = await openTestStore();
      const file = new Blob([text]);
      expect(await readSyncFile({ store, file })).toEqual({ ok: false, message });
      expect(await importSyncFile({ store, file, user: 'chef' })).toEqual({
        ok: false,
        message,
        conflicts: [],
      });
      expect(await readAll(store, PROJECTS)).toEqual([]);
    },
  );
});
