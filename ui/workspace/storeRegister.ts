/**
 * The registers of a store: one per module and mode, kept current from the store's write
 * announcements for as long as the store is open, and reading through the store's digest, kept
 * first screens and sort indexes.
 */
import type { ModuleDefinition } from '../core/catalogue/types';
import { onRecordChanges } from '../core/store/changes';
import type { LocalStore } from '../core/store/database';
import { isTrainingRecord } from '../core/trainingSpace';
import { keptRecordCount } from '../core/store/counts';
import { keepFirstScreen, readFirstScreen } from '../core/store/keptFirstScreens';
import { readLeadingRecords } from '../core/store/leadingRecords';
import { readRecordsById, type StoredRecord } from '../core/store/records';
import { loadDigest, readFirstRows } from '../core/store/registerDigest';
import { leadingValueOrder } from './listView';
import { FIRST_SCREEN, Register, type RegisterRead, type SortCriteria } from './register';

const registers = new WeakMap<LocalStore, Map<string, Register>>();

/** The name of a list's kept first screen: its store, space and order. */
function screenSlot(module: ModuleDefinition, training: boolean, criteria: SortCriteria): string {
  return [module.table, training ? 'formation' : 'reel', criteria.triColonne ?? '', criteria.triSens].join(
    '|',
  );
}
/**
 * Distinct values of a sort column walked to find a list's first screen: dates of a register stay
 * well under it; a column of codes, one per record, is not worth walking.
 */
const LEADING_VALUES = 5000;
/**
 * Time given to finding the distinct values: where the engine walks the index entry by entry, the
 * whole read is sooner.
 */
const LEADING_MS = 250;
/** Records read ahead at most: the first screen of a space with few records among many is not. */
const LEADING_READ = 20 * FIRST_SCREEN;

/**
 * The register of a module on this store, in normal or training mode: one per store, module and
 * mode, kept current from the store's write announcements for as long as the store is open.
 * `leadingMs` bounds the walk for the first screen (a test gives it room on a loaded machine).
 */
export function storeRegister(
  store: LocalStore,
  module: ModuleDefinition,
  training: boolean,
  leadingMs = LEADING_MS,
): Register {
  let kept = registers.get(store);
  if (!kept) {
    const created = new Map<string, Register>();
    registers.set(store, created);
    onRecordChanges(store, (changes) => {
      for (const register of created.values()) register.apply(changes);
    });
    kept = created;
  }
  const key = `${module.table}|${training}`;
  let register = kept.get(key);
  if (!register) {
    const belongs = (r: Readonly<Record<string, unknown>>) => isTrainingRecord(r) === training;
    const read: RegisterRead = async (_each, progress) =>
      (await loadDigest(store, module.table, progress)) as StoredRecord[];
    const defaultOrder = (criteria: SortCriteria) =>
      criteria.triColonne === module.triDefaut.colonne && criteria.triSens === module.triDefaut.sens;
    const space = training ? 'formation' : 'reel';
    register = new Register(
      module,
      read,
      true,
      belongs,
      {
        rows: (criteria, limit) => {
          const compare = leadingValueOrder(module, criteria);
          if (!compare || !criteria.triColonne) return Promise.resolve(null);
          return readLeadingRecords(store, {
            table: module.table,
            index: criteria.triColonne,
            compare,
            wanted: belongs,
            limit,
            maxValues: LEADING_VALUES,
            maxRead: LEADING_READ,
            maxMs: leadingMs,
          });
        },
        size: () => keptRecordCount(store, module.table, training),
        // The first rows every write keeps in order, else the first screen kept at the last change.
        kept: async (criteria) =>
          ((defaultOrder(criteria) ? await readFirstRows(store, module.table, space) : null) as
            StoredRecord[] | null) ??
          readFirstScreen(store, module.table, screenSlot(module, training, criteria)),
        keep: (criteria, ids) =>
          keepFirstScreen(store, module.table, screenSlot(module, training, criteria), ids),
      },
      (ids) => readRecordsById(store, module.table, ids),
      true,
    );
    kept.set(key, register);
  }
  return register;
}
