/**
 * The one database of the application and its schema. The schema is declared once (version 1)
 * and has no migrations: every object store and index is created when the database is new.
 */
import { APPLICATION } from '../catalogue/application';
import { CATALOGUE } from '../catalogue/catalogue';

export const DATABASE_NAME = `talvek_${APPLICATION.identifiantPaquet.replace(/[^a-zA-Z0-9]/g, '_')}`;
export const SCHEMA_VERSION = 1;

/**
 * Journal entries carry an append sequence number: it is the chain order. Time stamps alone cannot
 * order entries written in the same millisecond, and a clock set back would reorder the chain.
 */
export const CHAIN_ORDER = 'ordre_chaine';

export interface StoreSchema {
  readonly name: string;
  readonly keyPath: string;
  readonly indexes: readonly string[];
}

const ENVELOPE_INDEXES = ['cree_le', 'est_exemple', 'est_formation'];

function unique(names: readonly string[]): string[] {
  return [...new Set(names)];
}

/** Every object store with its primary key and secondary indexes. */
export const STORE_SCHEMAS: readonly StoreSchema[] = [
  { name: 'comptes', keyPath: 'id', indexes: ['identifiant', 'role', 'actif'] },
  { name: 'parametres', keyPath: 'cle', indexes: [] },
  { name: 'journal', keyPath: 'id', indexes: ['horodatage', 'action', 'cible', CHAIN_ORDER] },
  { name: 'meta', keyPath: 'cle', indexes: [] },
  { name: 'formation', keyPath: 'id', indexes: ['apprenant_id', 'module_id', 'etat'] },
  ...CATALOGUE.map((m) => ({
    name: m.table,
    keyPath: 'id',
    // The default sort column too: a list's first screen is read through it before the rest.
    indexes: unique([...ENVELOPE_INDEXES, ...m.colonnes.slice(0, 4), m.triDefaut.colonne]),
  })),
];

/** Stores whose content is a list of records keyed by `id` (read whole, written raw). */
export const RECORD_STORES: readonly string[] = ['comptes', 'formation', ...CATALOGUE.map((m) => m.table)];

/** Stores of key-value entries (`cle`, `valeur`). */
export type EntryStore = 'parametres' | 'meta';

/** Creates every missing object store and index of the schema. */
export function createSchema(db: IDBDatabase, tx: IDBTransaction): void {
  for (const schema of STORE_SCHEMAS) {
    const store = db.objectStoreNames.contains(schema.name)
      ? tx.objectStore(schema.name)
      : db.createObjectStore(schema.name, { keyPath: schema.keyPath });
    for (const index of schema.indexes) {
      if (!store.indexNames.contains(index)) store.createIndex(index, index, { unique: false });
    }
  }
}
