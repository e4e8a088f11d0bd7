/**
 * Browser-side harness of the local store: exposes the store operations on globalThis so that a
 * test or a bench can drive them in a real browser through page.evaluate. Also offers raw helpers
 * that go around the operations on purpose (tampering, bulk filling).
 */
import { open, inTransaction, requestEach, type LocalStore } from '../../ui/core/store/database';
import { loadExamples } from '../../ui/core/store/examples';
import { readJournal, verifyJournal, type JournalEntry } from '../../ui/core/store/journal';
import { bulkDelete, putRaw, readAll, upsert } from '../../ui/core/store/records';
import { readTombstones } from '../../ui/core/store/tombstones';
import { countModuleRecords } from '../../ui/core/store/counts';
import type { RecordValues } from '../../ui/core/catalogue/types';
import { extendJournal } from '../../ui/test/journal';

let opened: Promise<LocalStore> | undefined;

function store(): Promise<LocalStore> {
  opened ??= open();
  return opened;
}

async function timed<T>(run: () => Promise<T>): Promise<{ ms: number; value: T }> {
  const start = performance.now();
  const value = await run();
  return { ms: performance.now() - start, value };
}

function sampleRecord(i: number): RecordValues {
  return {
    id: crypto.randomUUID(),
    code_projet: `PRO-2026-${String(i % 10000).padStart(4, '0')}`,
    date_demarrage: '20/11/2026',
    intitule_projet: `Projet communautaire n° ${i} : eau potable et assainissement du village`,
    nom_bailleur: 'Fondation Eau Vive',
    domaine_action: 'Eau potable & Assainissement',
    zone_intervention: 'Ngabé, Ignié',
    beneficiaires_cibles: 100 + (i % 900),
    enveloppe_accordee: 1000000 + i,
    statut: 'En exécution',
    observations: 'Rapport trimestriel ; visite de suivi prévue.',
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: '2026-11-20T09:15:42.518Z',
    modifie_le: '2026-11-20T09:15:42.518Z',
    est_exemple: false,
    est_formation: false,
  };
}

const harness = {
  /** Opens the database; returns its name and version. */
  async open() {
    const { db } = await store();
    return { name: db.name, version: db.version, stores: [...db.objectStoreNames] };
  },
  async upsert(table: string, values: RecordValues, user: string, training = false) {
    return upsert(await store(), table, values, user, training);
  },
  async bulkDelete(table: string, ids: string[], user: string) {
    return bulkDelete(await store(), table, ids, user);
  },
  async readAll(table: string) {
    return readAll(await store(), table);
  },
  async readJournal(limit?: number) {
    return readJournal(await store(), limit);
  },
  async readTombstones() {
    return readTombstones(await store());
  },
  async verifyJournal() {
    return verifyJournal(await store());
  },
  async loadExamples(user: string) {
    return loadExamples(await store(), user);
  },

  /** Changes the entry at a chain position directly in the object store, as a tamperer would. */
  async alterJournalEntry(index: number, change: Partial<JournalEntry>) {
    const s = await store();
    const chain = (await readJournal(s)).reverse();
    const entry = chain[index];
    if (!entry) throw new Error(`Pas d'entrée à la position ${index}.`);
    await inTransaction(s, ['journal'], 'readwrite', async (tx) => {
      await requestEach([{ ...entry, ...change }], (e) => tx.objectStore('journal').put(e));
    });
  },

  /** Appends `count` correctly chained entries with raw writes, `batch` entries per transaction. */
  async fillJournal(count: number, batch = 10000) {
    await extendJournal(await store(), count, batch);
  },

  /** Writes `count` sample records into a module store with raw writes. */
  async fillRecords(table: string, count: number, batch = 10000) {
    const s = await store();
    for (let done = 0; done < count; done += batch) {
      const records = Array.from({ length: Math.min(batch, count - done) }, (_, i) => sampleRecord(done + i));
      await putRaw(s, table, records);
    }
  },

  /** Times `count` upserts of new records, one by one; returns each duration in ms. */
  async timeUpserts(table: string, count: number) {
    const s = await store();
    const durations: number[] = [];
    for (let i = 0; i < count; i++) {
      const values = sampleRecord(i);
      delete values.id;
      delete values.op_uuid;
      durations.push((await timed(() => upsert(s, table, values, 'proprietaire'))).ms);
    }
    return durations;
  },

  async timeVerify() {
    const s = await store();
    return timed(() => verifyJournal(s));
  },

  /** A bare getAll of the journal in one transaction: the floor of any verification. */
  async timeBareJournalRead() {
    const s = await store();
    return timed(() =>
      inTransaction(s, ['journal'], 'readonly', async (tx) => {
        const all = await new Promise<unknown[]>((resolve, reject) => {
          const request = tx.objectStore('journal').getAll();
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        return all.length;
      }),
    );
  },
  async timeCounts() {
    const s = await store();
    return timed(() => countModuleRecords(s));
  },
  async timeReadAll(table: string) {
    const s = await store();
    const { ms, value } = await timed(() => readAll(s, table));
    return { ms, count: value.length };
  },
};

export type StoreHarness = typeof harness;

const scope = globalThis as unknown as { storeHarness: StoreHarness; storeHarnessReady: boolean };
scope.storeHarness = harness;
scope.storeHarnessReady = true;
