/**
 * Exchanging registers between installations by file: what a sync package carries, and merging a
 * received package. The merge (the other side's deletions, then every module's records) is one
 * transaction: a package that fails half-way writes nothing, so importing it again counts the same.
 */
import { CATALOGUE } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { isTrainingRecord } from '../trainingSpace';
import { emitRecordChanges, type RecordChange } from './changes';
import { adjustCountsIn } from './counts';
import { inTransaction, requestEach, result, type LocalStore } from './database';
import { StoreError } from './errors';
import type { StoredRecord } from './records';
import { checkRecordShape } from './recordShape';
import { compareRecords, type Conflict } from './syncCompare';
import { applyTombstonesIn, isTombstone, TOMBSTONE_CAP, tombstonesIn, type Tombstone } from './tombstones';

const MODULE_TABLES = CATALOGUE.map((m) => m.table);

export interface SyncExport {
  /** Per module table, its records that are not training records, exactly as stored. */
  tables: Record<string, StoredRecord[]>;
  /** The stored deletions, oldest first, at most 2000. */
  tombstones: Tombstone[];
}

/** Reads what a sync package carries, from one consistent view of the stores. */
export function readSyncExport(store: LocalStore): Promise<SyncExport> {
  return inTransaction(store, [...MODULE_TABLES, 'meta'], 'readonly', async (tx) => {
    const read = await Promise.all(
      MODULE_TABLES.map(async (table) => {
        const all = (await result(tx.objectStore(table).getAll())) as StoredRecord[];
        return [table, all.filter((r) => r.est_formation !== true)] as const;
      }),
    );
    const tombstones = await tombstonesIn(tx.objectStore('meta'));
    return { tables: Object.fromEntries(read), tombstones: tombstones.slice(-TOMBSTONE_CAP) };
  });
}

export interface SyncImport {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: Conflict[];
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Work between two steps of the merge, for the step texts of a long import. */
export type MergeProgress = (table: string, index: number) => void;

/**
 * Merges a parsed package: applies its tombstones first (deleting the records they name, merging
 * the list, journalling "SYNC_TOMBSTONES" when something was deleted), then, for each module whose
 * `tables` member is an array, adds unknown records and writes newer versions exactly as received.
 * Conflicts are returned, nothing is written for them. All in one transaction, after checking that
 * every received record is a flat record: a package with one malformed record is refused whole.
 */
export async function importSyncPackage(
  store: LocalStore,
  parsed: unknown,
  user: string,
  progress?: MergeProgress,
): Promise<SyncImport> {
  if (!isPlainObject(parsed)) {
    throw new StoreError('paquet_invalide', "Le paquet de synchronisation n'est pas un objet.");
  }
  // A deletion that names no record can be neither applied nor kept, as in every tombstone merge.
  const received = Array.isArray(parsed.tombstones) ? parsed.tombstones.filter(isTombstone) : [];
  const tables = isPlainObject(parsed.tables) ? parsed.tables : {};
  for (const m of CATALOGUE) {
    const incoming = tables[m.table];
    if (!Array.isArray(incoming)) continue;
    for (const record of incoming) {
      const verdict = checkRecordShape(m.table, record);
      if (!verdict.ok) throw new StoreError('paquet_invalide', `${m.nom} : ${verdict.message}`);
    }
  }
  // What the merge changed, per store: told to the screens once it has committed.
  const changes = new Map<string, { put: RecordValues[]; deleted: string[] }>();
  const changesOf = (table: string) => {
    let change = changes.get(table);
    if (!change) {
      change = { put: [], deleted: [] };
      changes.set(table, change);
    }
    return change;
  };
  const outcome = await inTransaction(
    store,
    [...MODULE_TABLES, 'meta', 'journal'],
    'readwrite',
    async (tx) => {
      let supprimes = 0;
      if (received.length > 0) {
        for (const [table, ids] of await applyTombstonesIn(tx, store, received, user)) {
          changesOf(table).deleted.push(...ids);
          supprimes += ids.length;
        }
      }
      const out: SyncImport = { ajoutes: 0, remplaces: 0, supprimes, conflits: [] };
      for (const [index, m] of CATALOGUE.entries()) {
        const incoming = tables[m.table];
        if (!Array.isArray(incoming)) continue;
        progress?.(m.table, index);
        const target = tx.objectStore(m.table);
        const local = (await result(target.getAll())) as RecordValues[];
        const { ajoutes, remplaces, conflits } = compareRecords(local, incoming, m.table);
        await requestEach([...ajoutes, ...remplaces], (r) => target.put(r));
        // Counts move by the records added and by replaced records that changed space.
        const wasTraining = new Map(local.map((r) => [String(r.id), isTrainingRecord(r)]));
        let training = 0;
        for (const r of ajoutes) if (isTrainingRecord(r)) training++;
        for (const r of remplaces)
          training += Number(isTrainingRecord(r)) - Number(wasTraining.get(String(r.id)) ?? false);
        await adjustCountsIn(tx, m.table, { fiches: ajoutes.length, formation: training });
        changesOf(m.table).put.push(...ajoutes, ...remplaces);
        out.ajoutes += ajoutes.length;
        out.remplaces += remplaces.length;
        out.conflits.push(...conflits);
      }
      return out;
    },
  );
  emitRecordChanges(
    store,
    [...changes].map(([table, change]): RecordChange => ({ table, ...change })),
  );
  return outcome;
}
