/**
 * The first screen of a list as it last stood, kept in the `meta` entry "premiers_ecrans_listes":
 * per list (store, space, order), the identifiers of its first records and the write stamp of the
 * store when they were taken. At the next start the list shows those records at once, but only
 * while the stamp is unchanged: any write to the store since moves it, and the kept screen is then
 * ignored. It is a cache of what the stores hold, never a source of records.
 */
import { writeStampIn } from './counts';
import { inTransaction, result, type LocalStore } from './database';
import type { StoredRecord } from './records';

export const FIRST_SCREENS_KEY = 'premiers_ecrans_listes';

interface KeptScreen {
  tampon: string;
  ids: string[];
}

function isKeptScreen(value: unknown): value is KeptScreen {
  if (typeof value !== 'object' || value === null) return false;
  const { tampon, ids } = value as Record<string, unknown>;
  return typeof tampon === 'string' && Array.isArray(ids) && ids.every((id) => typeof id === 'string');
}

function screensOf(entry: unknown): Record<string, unknown> {
  const valeur = (entry as { valeur?: unknown } | undefined)?.valeur;
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur)
    ? { ...(valeur as Record<string, unknown>) }
    : {};
}

/**
 * Keeps the first screen of the list `slot` of `table`. `ids` is asked inside the transaction:
 * every write to the store committed before it has been announced by then, so the identifiers and
 * the stamp read with them describe the same state. Nothing is kept while the counts are not.
 * Written without waiting for the disk: a lost entry only means the next start reads the store.
 */
export async function keepFirstScreen(
  store: LocalStore,
  table: string,
  slot: string,
  ids: () => readonly string[] | null,
): Promise<void> {
  await inTransaction(
    store,
    ['meta'],
    'readwrite',
    async (tx) => {
      const meta = tx.objectStore('meta');
      const [tampon, entry] = await Promise.all([
        writeStampIn(tx, table),
        result(meta.get(FIRST_SCREENS_KEY)),
      ]);
      const list = tampon === undefined ? null : ids();
      if (tampon === undefined || list === null) return;
      const screens = screensOf(entry);
      screens[slot] = { tampon, ids: [...list] } satisfies KeptScreen;
      await result(meta.put({ cle: FIRST_SCREENS_KEY, valeur: screens }));
    },
    true,
  );
}

/**
 * The kept first screen of the list `slot` of `table`, in its order, when the store has not been
 * written since it was kept; null otherwise.
 */
export async function readFirstScreen(
  store: LocalStore,
  table: string,
  slot: string,
): Promise<StoredRecord[] | null> {
  return inTransaction(store, ['meta', table], 'readonly', async (tx) => {
    const [tampon, entry] = await Promise.all([
      writeStampIn(tx, table),
      result(tx.objectStore('meta').get(FIRST_SCREENS_KEY)),
    ]);
    const kept = screensOf(entry)[slot];
    if (tampon === undefined || !isKeptScreen(kept) || kept.tampon !== tampon || kept.ids.length === 0)
      return null;
    const records = tx.objectStore(table);
    const found = (await Promise.all(kept.ids.map((id) => result(records.get(id))))) as (
      StoredRecord | undefined
    )[];
    return found.every((r) => r !== undefined) ? (found as StoredRecord[]) : null;
  });
}
