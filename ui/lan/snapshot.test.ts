import { describe, expect, it } from 'vitest';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { putEntry } from '../core/store/entries';
import { loadExamples } from '../core/store/examples';
import { importBackup } from '../core/store/backup';
import { bulkDelete, putRaw, readAll, upsert } from '../core/store/records';
import { readTombstones } from '../core/store/tombstones';
import { defaultStructure } from '../core/structure';
import { ACTIVITIES, PROJECTS, projectValues, storedRecord } from '../test/records';
import { openTestStore } from '../test/store';
import { SnapshotBuilder } from './snapshot';

const fallback = () => ({
  structure: { ...defaultStructure(), nomOrganisme: 'Du shell' },
  invitations: [{ code: '1', expire_le: '2026-11-20T09:30:00.000Z' }],
});

async function fresh() {
  const t = await openTestStore();
  return { ...t, builder: new SnapshotBuilder(t.store, fallback) };
}

/** What a whole read gives, for comparison with what the builder kept. */
async function wholeTables(store: Awaited<ReturnType<typeof openTestStore>>['store']) {
  const out: Record<string, unknown[]> = {};
  for (const m of CATALOGUE) {
    const records = await readAll(store, m.table);
    out[m.table] = records.filter((r) => r.est_formation !== true).sort((a, b) => a.id.localeCompare(b.id));
  }
  return out;
}

function sortedTables(text: string) {
  const tables = JSON.parse(text).tables as Record<string, { id: string }[]>;
  for (const list of Object.values(tables)) list.sort((a, b) => a.id.localeCompare(b.id));
  return tables;
}

describe('the snapshot', () => {
  it('carries the identity, every account with its hashes, invitations with their expiry in ms and the tombstones', async () => {
    const { store, builder } = await fresh();
    await putRaw(store, 'comptes', [
      { id: 'c1', identifiant: 'awa', sel_hex: 'ab', pin_hash_hex: 'cd', actif: true },
    ]);
    await upsert(store, PROJECTS, projectValues({ id: 'p1' }), 'proprietaire');
    await bulkDelete(store, PROJECTS, ['p1'], 'proprietaire');
    const snap = JSON.parse(await builder.build());
    expect(snap).toMatchObject({
      app_nom: 'TALVEK Ombrel Pro',
      app_version: '2.1.0',
      identifiant_paquet: 'com.talvek.ombrel',
      structure: { nomOrganisme: 'Du shell' },
      comptes: [{ id: 'c1', sel_hex: 'ab', pin_hash_hex: 'cd' }],
      invitations: [{ code: '1', expire_le_ms: Date.parse('2026-11-20T09:30:00.000Z') }],
      tombstones: [{ table: PROJECTS, id: 'p1' }],
    });
    expect(Object.keys(snap.tables)).toEqual(CATALOGUE.map((m) => m.table));
    await putEntry(store, 'parametres', 'structure', { nomOrganisme: 'ONG Espoir' });
    await putEntry(store, 'meta', 'invitations_equipe', [{ code: '2', expire_le_ms: 5 }]);
    expect(JSON.parse(await builder.build())).toMatchObject({
      structure: { nomOrganisme: 'ONG Espoir', devise: 'FCFA' },
      invitations: [{ code: '2', expire_le_ms: 5 }],
    });
  });

  it('follows creations, changes, deletions and examples without reading the stores again', async () => {
    const { store, builder } = await fresh();
    await upsert(store, PROJECTS, projectValues({ id: 'a' }), 'proprietaire');
    await upsert(store, PROJECTS, projectValues({ id: 'b' }), 'proprietaire');
    await builder.build();
    await upsert(store, PROJECTS, projectValues({ id: 'a', statut: 'Clôturé' }), 'awa');
    await upsert(store, ACTIVITIES, { id: 'n', titre: 'Mission' }, 'awa');
    await upsert(store, PROJECTS, projectValues({ id: 't' }), 'awa', true);
    await bulkDelete(store, PROJECTS, ['b', 'absent'], 'awa');
    await loadExamples(store, 'proprietaire');
    const text = await builder.build();
    expect(builder.fullReads).toBe(1);
    expect(sortedTables(text)).toEqual(await wholeTables(store));
    expect((await readTombstones(store)).map((t) => t.id)).toEqual(['b', 'absent']);
  });

  it('reads the stores whole again after a restore replaced them', async () => {
    const { store, builder } = await fresh();
    await upsert(store, PROJECTS, projectValues({ id: 'avant' }), 'proprietaire');
    await builder.build();
    await importBackup(store, { [PROJECTS]: [storedRecord('restaure')] }, 'proprietaire');
    const text = await builder.build();
    expect(builder.fullReads).toBe(2);
    expect(sortedTables(text)).toEqual(await wholeTables(store));
    expect(sortedTables(text)[PROJECTS]!.map((r) => r.id)).toEqual(['restaure']);
  });
});
