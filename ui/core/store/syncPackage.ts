/**
 * Exchanging registers between installations by file: what a sync package carries, what a received
 * package would do, and merging it. The merge (the other side's deletions, then every module's records) is one
 * transaction: a package that fails half-way writes nothing, so importing it again counts the same.
 */
import { CATALOGUE, isModuleTable } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { isTrainingRecord } from '../trainingSpace';
import { emitRecordChanges, type RecordChange } from './changes';
import { adjustCountsIn } from './counts';
import { inTransaction, requestEach, result, type LocalStore } from './database';
import { StoreError } from './errors';
import type { StoredRecord } from './records';
import { checkRecordShape, plainRecord } from './recordShape';
import { keepDigestIn } from './registerDigest';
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
        // A value an earlier build let in goes out as text: the other side checks every record.
        return [table, all.filter((r) => r.est_formation !== true).map(plainRecord)] as const;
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

/** A package as the merge reads it, once checked: its deletions and its module tables. */
interface CheckedPackage {
  received: Tombstone[];
  tables: Record<string, unknown>;
}

/**
 * Checks a parsed package before anything reads the store: an object, whose every received record
 * has a module record's shape. A malformed record refuses the whole package with a sentence naming
 * its module and field (code `fiche_invalide`).
 */
function checkSyncPackage(parsed: unknown): CheckedPackage {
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
      if (!verdict.ok) throw new StoreError('fiche_invalide', `${m.nom} : ${verdict.message}`);
    }
  }
  return { received, tables };
}

/** What a package would do to one module. */
export interface SyncPreviewRow {
  table: string;
  /** Records the store holds now, training records included. */
  fiches: number;
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: number;
}

/**
 * The records the tombstones would delete, per store: those held here, each once, under the rules
 * the merge deletes by (a module store and a non-empty `id`).
 */
async function tombstoneTargetsIn(
  tx: IDBTransaction,
  received: readonly Tombstone[],
): Promise<Map<string, Set<string>>> {
  const targets = new Map<string, Set<string>>();
  for (const t of received) {
    if (!isModuleTable(t.table) || t.id === '') continue;
    let ids = targets.get(t.table);
    if (ids?.has(t.id)) continue;
    if ((await result(tx.objectStore(t.table).getKey(t.id))) === undefined) continue;
    if (!ids) {
      ids = new Set();
      targets.set(t.table, ids);
    }
    ids.add(t.id);
  }
  return targets;
}

/**
 * What importing the package would do to each module, in catalogue order: the counts the merge
 * would give on the store as it is now. Checks the package as the merge does, then reads in one
 * readonly transaction; nothing is written.
 */
export async function previewSyncPackage(store: LocalStore, parsed: unknown): Promise<SyncPreviewRow[]> {
  const { received, tables } = checkSyncPackage(parsed);
  return inTransaction(store, MODULE_TABLES, 'readonly', async (tx) => {
    const targets = await tombstoneTargetsIn(tx, received);
    const rows: SyncPreviewRow[] = [];
    for (const m of CATALOGUE) {
      const records = tx.objectStore(m.table);
      const deleted = targets.get(m.table) ?? new Set<string>();
      const incoming = tables[m.table];
      const row: SyncPreviewRow = {
        table: m.table,
        fiches: 0,
        ajoutes: 0,
        remplaces: 0,
        supprimes: deleted.size,
        conflits: 0,
      };
      if (Array.isArray(incoming)) {
        const local = (await result(records.getAll())) as RecordValues[];
        row.fiches = local.length;
        // The merge deletes first, so what it compares with is what the deletions leave.
        const left = local.filter((r) => !deleted.has(String(r.id)));
        const { ajoutes, remplaces, conflits } = compareRecords(left, incoming, m.table);
        Object.assign(row, {
          ajoutes: ajoutes.length,
          remplaces: remplaces.length,
          conflits: conflits.length,
        });
      } else {
        row.fiches = await result(records.count());
      }
      rows.push(row);
    }
    return rows;
  });
}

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
  const { received, tables } = checkSyncPackage(parsed);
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
        await keepDigestIn(tx, m.table, [...ajoutes, ...remplaces], []);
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
