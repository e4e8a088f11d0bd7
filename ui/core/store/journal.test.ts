import { createHash } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import { PROJECTS, projectValues } from '../../test/records';
import { extendJournal } from '../../test/journal';
import { openTestStore } from '../../test/store';
import { inTransaction, result, type LocalStore } from './database';
import {
  appendJournal,
  chainHash,
  GENESIS_HASH,
  readJournal,
  VERIFICATION_CHUNK,
  verifyJournal,
  type JournalEntry,
} from './journal';
import { bulkDelete, upsert } from './records';

/** Identifiers that sort backwards, so that key order never matches append order by chance. */
function descendingIds(): () => string {
  let n = 1_000_000;
  return () => `ffffffff-0000-4000-8000-${String(--n).padStart(12, '0')}`;
}

async function appendMany(store: LocalStore, count: number): Promise<JournalEntry[]> {
  const entries: JournalEntry[] = [];
  for (let i = 0; i < count; i++)
    entries.push(await appendJournal(store, 'awa', 'TEST', `cible-${i}`, `n=${i}`));
  return entries;
}

async function alter(store: LocalStore, id: string, change: Partial<JournalEntry>): Promise<void> {
  await inTransaction(store, ['journal'], 'readwrite', async (tx) => {
    const journal = tx.objectStore('journal');
    const entry = (await result(journal.get(id))) as JournalEntry;
    await result(journal.put({ ...entry, ...change }));
  });
}

async function remove(store: LocalStore, id: string): Promise<void> {
  await inTransaction(store, ['journal'], 'readwrite', async (tx) => {
    await result(tx.objectStore('journal').delete(id));
  });
}

describe('journal chain', () => {
  it('hashes previous hash, time, user, action, target and details joined by "|"', async () => {
    const { store } = await openTestStore();
    const entry = await appendJournal(
      store,
      'proprietaire',
      'INITIALISATION',
      'appareil_maitre',
      'ONG Espoir',
    );
    const text = `${GENESIS_HASH}|2026-11-20T09:15:42.518Z|proprietaire|INITIALISATION|appareil_maitre|ONG Espoir`;
    expect(entry.hash_precedent).toBe('0'.repeat(64));
    expect(entry.hash_courant).toBe(createHash('sha256').update(text, 'utf8').digest('hex'));
  });

  it('hashes the UTF-8 bytes of accented text', () => {
    const fields = {
      hash_precedent: GENESIS_HASH,
      horodatage: '2026-11-20T09:15:42.518Z',
      utilisateur: 'aïcha',
      action: 'MAJ_PARAMETRES',
      cible: 'structure',
      details: 'Association Éveil & Santé',
    };
    const text = Object.values(fields).join('|');
    expect(chainHash(fields)).toBe(createHash('sha256').update(text, 'utf8').digest('hex'));
  });

  it('links each entry to the previous one and keeps append order within one millisecond', async () => {
    const { store } = await openTestStore({ newId: descendingIds() });
    const entries = await appendMany(store, 20);
    entries.forEach((entry, i) => {
      if (i > 0) expect(entry.hash_precedent).toBe(entries[i - 1]?.hash_courant);
    });
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 20 });
    expect((await readJournal(store)).map((e) => e.cible)).toEqual(entries.map((e) => e.cible).reverse());
  });

  it('stays intact when the clock is set back between two entries', async () => {
    const { store, clock } = await openTestStore();
    await appendMany(store, 2);
    clock.set('2026-11-19T08:00:00.000Z');
    await appendMany(store, 2);
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 4 });
  });

  it('reports an empty journal as intact', async () => {
    const { store } = await openTestStore();
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 0 });
  });

  it.each<[string, number, Partial<JournalEntry>]>([
    ['details of the third entry', 2, { details: 'n=999' }],
    ['user of the first entry', 0, { utilisateur: 'intrus' }],
    ['time of the last entry', 4, { horodatage: '2026-11-21T00:00:00.000Z' }],
    ['hash of the second entry', 1, { hash_courant: 'a'.repeat(64) }],
    ['link of the fourth entry', 3, { hash_precedent: GENESIS_HASH }],
  ])('reports an altered %s at its index', async (_, index, change) => {
    const { store } = await openTestStore();
    const entries = await appendMany(store, 5);
    await alter(store, (entries[index] as JournalEntry).id, change);
    expect(await verifyJournal(store)).toEqual({ intact: false, total: 5, anomalieIndex: index });
  });

  it('reports a removed entry at the position of the entry that followed it', async () => {
    const { store } = await openTestStore();
    const entries = await appendMany(store, 5);
    await remove(store, (entries[1] as JournalEntry).id);
    expect(await verifyJournal(store)).toEqual({ intact: false, total: 4, anomalieIndex: 1 });
  });

  it.each<[string, number, Partial<JournalEntry>, number | undefined]>([
    ['a number far beyond the count', 4, { ordre_chaine: 1000 }, undefined],
    ['a fraction between its neighbours', 2, { ordre_chaine: 2.5 }, undefined],
    ['the number of the entry before it', 3, { ordre_chaine: 3 }, undefined],
    ['a number before the first', 4, { ordre_chaine: 0 }, 0],
    ['a text instead of a number', 1, { ordre_chaine: 'b' as unknown as number }, 1],
  ])('walks the chain in index order when a sequence number is %s', async (_, index, change, anomaly) => {
    const { store } = await openTestStore();
    const entries = await appendMany(store, 5);
    await alter(store, (entries[index] as JournalEntry).id, change);
    expect(await verifyJournal(store)).toEqual(
      anomaly === undefined
        ? { intact: true, total: 5 }
        : { intact: false, total: 5, anomalieIndex: anomaly },
    );
  });

  it('reports an entry slipped in without going through the append', async () => {
    const { store } = await openTestStore();
    const entries = await appendMany(store, 3);
    await inTransaction(store, ['journal'], 'readwrite', async (tx) => {
      const forged = {
        ...(entries[2] as JournalEntry),
        id: 'forge',
        details: 'n=faux',
      } as Partial<JournalEntry>;
      delete forged.ordre_chaine;
      await result(tx.objectStore('journal').put(forged));
    });
    expect(await verifyJournal(store)).toEqual({ intact: false, total: 4, anomalieIndex: 3 });
  });

  it.each([
    ['intact', undefined, { intact: true, total: 12000 }],
    [
      'altered on the first entry of the second chunk',
      5000,
      { intact: false, total: 12000, anomalieIndex: 5000 },
    ],
    [
      'altered on the last entry of the first chunk',
      4999,
      { intact: false, total: 12000, anomalieIndex: 4999 },
    ],
    ['altered near the end', 11998, { intact: false, total: 12000, anomalieIndex: 11998 }],
  ])('walks a long chain chunk by chunk: %s', async (_, index, expected) => {
    const { store } = await openTestStore();
    await extendJournal(store, 12000, 4000);
    if (index !== undefined) {
      const entry = (await readJournal(store))[12000 - 1 - index] as JournalEntry;
      await alter(store, entry.id, { cible: 'falsifiée' });
    }
    expect(await verifyJournal(store)).toEqual(expected);
    // Appending after raw-written entries continues the same chain.
    await appendJournal(store, 'awa', 'TEST', 'suite', '');
    expect((await verifyJournal(store)).total).toBe(12001);
  });

  describe('across the reads of a long journal', () => {
    const total = VERIFICATION_CHUNK + 2000;
    let store: LocalStore;
    /** The last entry of the first read and the first of the second, in key order. */
    let boundary: JournalEntry[];

    beforeAll(async () => {
      ({ store } = await openTestStore());
      await extendJournal(store, total, 4000);
      const byKey = (await readJournal(store)).sort((a, b) => (a.id < b.id ? -1 : 1));
      boundary = byKey.slice(VERIFICATION_CHUNK - 1, VERIFICATION_CHUNK + 1);
    });

    async function restore(): Promise<void> {
      await inTransaction(store, ['journal'], 'readwrite', (tx) =>
        Promise.all(boundary.map((entry) => result(tx.objectStore('journal').put(entry)))),
      );
    }

    it.each<[string, (both: JournalEntry[]) => Promise<number>, number]>([
      [
        'the last entry of the first read altered',
        async ([last]) => (await alter(store, last!.id, { cible: 'falsifiée' }), last!.ordre_chaine - 1),
        total,
      ],
      [
        'the first entry of the second read altered',
        async ([, first]) => (await alter(store, first!.id, { cible: 'falsifiée' }), first!.ordre_chaine - 1),
        total,
      ],
      [
        'the first entry of the second read removed',
        async ([, first]) => (await remove(store, first!.id), first!.ordre_chaine - 1),
        total - 1,
      ],
      [
        'both without a sequence number',
        async (both) => {
          for (const entry of both) await alter(store, entry.id, { ordre_chaine: undefined });
          return Math.min(...both.map((e) => e.ordre_chaine - 1));
        },
        total,
      ],
    ])('reports %s at its chain position', async (_, damage, count) => {
      expect(await verifyJournal(store)).toEqual({ intact: true, total });
      const anomalieIndex = await damage(boundary);
      expect(await verifyJournal(store)).toEqual({ intact: false, total: count, anomalieIndex });
      await restore();
    });
  });

  it('lists the newest entries first, at most the limit', async () => {
    const { store } = await openTestStore();
    await appendMany(store, 100);
    const listed = await readJournal(store, 80);
    expect(listed).toHaveLength(80);
    expect(listed[0]?.cible).toBe('cible-99');
    expect(listed[79]?.cible).toBe('cible-20');
    expect(await readJournal(store, 0)).toEqual([]);
  });

  it('lists by time the entries verification counts, those without a chain order too', async () => {
    const { store, clock } = await openTestStore();
    await appendMany(store, 100);
    const stray = {
      id: 'sans-ordre',
      horodatage: '2026-12-01T08:00:00.000Z',
      utilisateur: 'awa',
      action: 'IMPORT',
      cible: 'hors-chaine',
      details: '',
      hash_precedent: GENESIS_HASH,
      hash_courant: GENESIS_HASH,
    };
    await inTransaction(store, ['journal'], 'readwrite', (tx) =>
      result(tx.objectStore('journal').put(stray)),
    );
    clock.set('2026-11-19T08:00:00.000Z'); // an entry appended after the clock was set back
    await appendJournal(store, 'awa', 'CONNEXION', 'en-retard', '');
    const listed = await readJournal(store, 80);
    expect(listed).toHaveLength(80);
    expect(listed.slice(0, 3).map((e) => e.cible)).toEqual(['hors-chaine', 'cible-99', 'cible-98']);
    expect(listed.map((e) => e.cible)).not.toContain('en-retard');
    expect((await verifyJournal(store)).total).toBe(102);
  });

  it('journals record operations in one chain with the other entries', async () => {
    const { store } = await openTestStore();
    await appendJournal(store, 'proprietaire', 'INITIALISATION', 'appareil_maitre', 'ONG Espoir');
    await upsert(store, PROJECTS, projectValues({ id: 'p1' }), 'awa');
    await upsert(store, PROJECTS, { id: 'p1', statut: 'Tranche 1 reçue' }, 'awa');
    await bulkDelete(store, PROJECTS, ['p1'], 'awa');
    expect((await readJournal(store)).map((e) => e.action)).toEqual([
      'SUPPRESSION_GROUPEE',
      'MODIFICATION',
      'CREATION',
      'INITIALISATION',
    ]);
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 4 });
  });
});
