import { describe, expect, it } from 'vitest';
import { moduleByTable } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { oddRecord } from '../../test/oddValues';
import {
  ACTIVITIES,
  PROJECTS,
  projectValues,
  storedActivity,
  storedRecord,
  tombstone,
} from '../../test/records';
import { openTestStore } from '../../test/store';
import { importBackup } from './backup';
import { resolveConflictInStore } from './conflictResolution';
import { inTransaction, result, type LocalStore } from './database';
import { clearExamples, loadExamples } from './examples';
import { recordOrder, recordSearchText } from './listOrder';
import { applyPulledBatch } from './pulledBatch';
import { bulkDelete, putRaw, readAll, upsert, upsertMany } from './records';
import { digestOf, FIRST_SCREEN_ROWS, loadDigest, readFirstRows, type DigestRow } from './registerDigest';
import { importSyncPackage } from './syncPackage';
import { applyTombstones } from './tombstones';

/** What the digest of `table` should say: the digest of every stored record. */
async function expectDigestOfStore(store: LocalStore, table: string): Promise<void> {
  const module = moduleByTable(table);
  const stored = await readAll<RecordValues>(store, table);
  const expected = stored.map((r) => digestOf(module, r)).sort((a, b) => a.row.id.localeCompare(b.row.id));
  const rows = [...(await loadDigest(store, table))].sort((a, b) => a.id.localeCompare(b.id));
  expect(rows).toEqual(expected.map((e) => e.row));
  expect(rows.map((r) => recordSearchText(r))).toEqual(expected.map((e) => e.text));
  const order = recordOrder(module, { triColonne: module.triDefaut.colonne, triSens: module.triDefaut.sens });
  for (const space of ['reel', 'formation'] as const) {
    const first = await readFirstRows(store, table, space);
    if (first === null) continue;
    const ofSpace = expected
      .map((e) => e.row)
      .filter((r) => (r.est_formation === true ? 'formation' : 'reel') === space)
      .sort(order);
    expect(first).toEqual(ofSpace.slice(0, first.length));
    expect(first.length).toBeGreaterThanOrEqual(Math.min(ofSpace.length, FIRST_SCREEN_ROWS));
  }
}

/** A small deterministic random source (mulberry32). */
function randomSource(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

async function chunkCount(store: LocalStore, table: string): Promise<number> {
  return inTransaction(store, ['meta'], 'readonly', async (tx) => {
    const range = IDBKeyRange.bound(`condense_registre|${table}|`, `condense_registre|${table}|\uffff`);
    return result(tx.objectStore('meta').count(range));
  });
}

describe('the digest of a register', () => {
  it('equals what the store holds after any sequence of writes, whoever writes', async () => {
    const { store, clock } = await openTestStore();
    await loadDigest(store, PROJECTS);
    await loadDigest(store, ACTIVITIES);
    const random = randomSource(20261120);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)] as T;
    const ids = Array.from({ length: 24 }, (_, i) => `p${i}`);
    const statuses = ['En exécution', 'Clôturé', 'Annulée', 'En préparation'];
    const values = () =>
      projectValues({
        id: pick(ids),
        date_demarrage: `${String(1 + Math.floor(random() * 28)).padStart(2, '0')}/0${1 + Math.floor(random() * 9)}/2026`,
        enveloppe_accordee: Math.floor(random() * 1e6),
        statut: pick(statuses),
        intitule_projet: `Forage ${Math.floor(random() * 1000)} à Ngabé`,
      });
    const held = async () => (await readAll<RecordValues>(store, PROJECTS)).map((r) => String(r.id));
    const writes: ((step: number) => Promise<unknown>)[] = [
      () => upsert(store, PROJECTS, values(), 'awa', random() < 0.3),
      // A burst of saves, each its own transaction, while a register opens (and may write a base).
      () =>
        Promise.all([
          ...Array.from({ length: 8 }, () => upsert(store, PROJECTS, values(), 'awa', random() < 0.3)),
          loadDigest(store, PROJECTS),
        ]),
      () => upsertMany(store, PROJECTS, [values(), values(), values()], 'awa', random() < 0.2),
      async () => bulkDelete(store, PROJECTS, [pick(await held()) ?? 'aucun', 'inconnu'], 'awa'),
      (step) => putRaw(store, PROJECTS, [oddRecord(pick(ids), step % 2 ? { n: step } : Infinity)]),
      (step) =>
        importSyncPackage(
          store,
          {
            tables: {
              [PROJECTS]: [
                storedRecord(pick(ids), { version_enregistrement: 50 + step, statut: pick(statuses) }),
              ],
              [ACTIVITIES]: [storedActivity(`a${step % 5}`, { version_enregistrement: 50 + step })],
            },
            tombstones: [tombstone(PROJECTS, pick(ids)), tombstone(ACTIVITIES, `a${(step + 2) % 5}`)],
          },
          'chef',
        ),
      async (step) => {
        // A collaborator writes a record, changes it, deletes another and writes it back.
        const [a, b] = [pick(ids), pick(ids)];
        return applyPulledBatch(store, {
          mutations: [
            { type: 'upsert', table: PROJECTS, op_uuid: `m${step}a`, record: storedRecord(a) },
            { type: 'delete', table: PROJECTS, id: b },
            {
              type: 'upsert',
              table: PROJECTS,
              op_uuid: `m${step}b`,
              record: storedRecord(b, { statut: 'Clôturé' }),
            },
            { type: 'delete', table: PROJECTS, id: a },
          ],
          comptes_maj: null,
          invitations_maj: null,
        });
      },
      async (step) =>
        step % 4 === 0
          ? importBackup(
              store,
              { [PROJECTS]: (await readAll(store, PROJECTS)).slice(0, 6), [ACTIVITIES]: [] },
              'awa',
            )
          : applyTombstones(store, [tombstone(PROJECTS, pick(ids))], 'chef'),
      (step) => (step % 2 ? loadExamples(store, 'awa') : clearExamples(store, 'awa')),
      async () => {
        const local = (await readAll(store, PROJECTS))[0];
        if (!local) return;
        const distant = { ...local, statut: 'Annulée', version_enregistrement: 9 };
        return resolveConflictInStore(
          store,
          { table: PROJECTS, id: String(local.id), local, distant, source: 'paquet' },
          pick(['local', 'distant'] as const),
          'awa',
        );
      },
    ];
    for (let step = 0; step < 90; step++) {
      clock.advance(1000 + Math.floor(random() * 5000));
      await pick(writes)(step);
      await expectDigestOfStore(store, PROJECTS);
    }
    await expectDigestOfStore(store, ACTIVITIES);
  }, 60_000);

  it('is built once for a store written by an earlier build, writes made meanwhile included', async () => {
    const { store } = await openTestStore();
    const odd = oddRecord('odd', { toString: 0 });
    await putRaw(store, PROJECTS, [
      ...Array.from({ length: 150 }, (_, i) =>
        storedRecord(`r${i}`, { date_demarrage: `01/01/${2000 + (i % 30)}`, est_formation: i % 3 === 0 }),
      ),
      odd,
    ]);
    const seen: number[] = [];
    const building = loadDigest(store, PROJECTS, (read) => seen.push(read));
    const during = [
      upsert(store, PROJECTS, projectValues({ id: 'r1', statut: 'Clôturé' }), 'awa'),
      bulkDelete(store, PROJECTS, ['r2'], 'awa'),
    ];
    const rows = await building;
    await Promise.all(during);
    expect(seen[seen.length - 1]).toBeGreaterThanOrEqual(150);
    expect(rows.find((r) => r.id === 'odd')?.intitule_projet).toBe('{"toString":0}');
    await expectDigestOfStore(store, PROJECTS);
    // 100 real records (a third are training records, one was deleted): every one is a first row.
    expect(await readFirstRows(store, PROJECTS, 'reel')).toHaveLength(100);
  });

  it('is read back deflated once a restore wrote it plain, and built again when a deflated chunk is damaged', async () => {
    const { store } = await openTestStore();
    const records = Array.from({ length: 2600 }, (_, i) =>
      storedRecord(`r${i}`, { date_demarrage: `01/01/${2000 + (i % 30)}`, est_formation: i % 5 === 0 }),
    );
    await importBackup(store, { [PROJECTS]: records }, 'awa');
    const entries = () =>
      inTransaction(store, ['meta'], 'readonly', async (tx) => {
        const range = IDBKeyRange.bound(
          `condense_registre|${PROJECTS}|`,
          `condense_registre|${PROJECTS}|\uffff`,
        );
        return (await result(tx.objectStore('meta').getAll(range))) as { cle: string; valeur: object }[];
      });
    expect((await entries()).every((e) => 'fiches' in e.valeur)).toBe(true);
    // The read that finds the restore's plain base writes it back deflated.
    await loadDigest(store, PROJECTS);
    for (let i = 0; i < 100 && !(await entries()).every((e) => 'paquet' in e.valeur); i++) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const deflated = await entries();
    expect(deflated.length).toBe(3);
    expect(deflated.every((e) => 'paquet' in e.valeur)).toBe(true);
    await upsert(store, PROJECTS, projectValues({ id: 'r7', statut: 'Clôturé' }), 'awa');
    await bulkDelete(store, PROJECTS, ['r8'], 'awa');
    await expectDigestOfStore(store, PROJECTS);

    const damaged = deflated[1];
    if (!damaged) throw new Error('no second chunk');
    await inTransaction(store, ['meta'], 'readwrite', (tx) =>
      result(tx.objectStore('meta').put({ cle: damaged.cle, valeur: { paquet: new Uint8Array([1, 2, 3]) } })),
    );
    await expectDigestOfStore(store, PROJECTS);
  });

  it('is built again when its head is of an earlier form, whatever chunks were left', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('r1'), storedRecord('r2')]);
    await inTransaction(store, ['meta'], 'readwrite', async (tx) => {
      const meta = tx.objectStore('meta');
      await result(meta.put({ cle: `condense_registre|${PROJECTS}`, valeur: { format: 1, pret: true } }));
      await result(
        meta.put({
          cle: `condense_registre|${PROJECTS}|0000000001`,
          valeur: { fiches: '[{"id":"perdu"}]', textes: 'perdu', longueurs: [5], supprimes: ['r1'] },
        }),
      );
    });
    await expectDigestOfStore(store, PROJECTS);
  });

  it('writes superseded content back as a base, and keeps first rows after deletions drain them', async () => {
    const { store, clock } = await openTestStore();
    await loadDigest(store, PROJECTS);
    const dated = (i: number) => projectValues({ id: `r${i}`, date_demarrage: `01/01/${2000 + (i % 25)}` });
    await upsertMany(
      store,
      PROJECTS,
      Array.from({ length: 300 }, (_, i) => dated(i)),
      'awa',
    );
    for (let round = 0; round < 12; round++) {
      clock.advance(1000);
      await upsertMany(
        store,
        PROJECTS,
        Array.from({ length: 300 }, (_, i) => dated(i)),
        'awa',
      );
    }
    const before = await chunkCount(store, PROJECTS);
    await loadDigest(store, PROJECTS);
    // The base is written after the read answers, in its own transaction.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await chunkCount(store, PROJECTS)).toBeLessThan(before);
    await expectDigestOfStore(store, PROJECTS);

    const module = moduleByTable(PROJECTS);
    const first = (await readFirstRows(store, PROJECTS, 'reel')) as DigestRow[];
    await bulkDelete(
      store,
      PROJECTS,
      first.slice(0, 100).map((r) => r.id),
      'awa',
    );
    expect(await readFirstRows(store, PROJECTS, 'reel')).toBeNull();
    await loadDigest(store, PROJECTS);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(module.triDefaut.sens).toBe('desc');
    await expectDigestOfStore(store, PROJECTS);
    expect(await readFirstRows(store, PROJECTS, 'reel')).toHaveLength(120);
  });
});
