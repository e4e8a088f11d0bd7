/**
 * The copy of every register taken just before an update is downloaded, kept in `meta` so the
 * data can be recovered whatever the new version does. The copy and its journal entry are one
 * transaction: a journal that says "copied" always has the copy beside it.
 */
import { APPLICATION } from '../catalogue/application';
import { CATALOGUE } from '../catalogue/catalogue';
import { STRUCTURE_KEY } from '../structure';
import { inTransaction, result, type LocalStore } from './database';
import { appendJournalIn } from './journal';

export const PREVENTIVE_COPY_KEY = 'sauvegarde_preventive_avant_maj';

export interface PreventiveCopy {
  cree_le_utc: string;
  version_avant_maj: string;
  identifiant_paquet: string;
  total_fiches: number;
  structure: unknown;
  comptes_nb: number;
  /** Module store name → all its records, training records included. */
  tables: Record<string, unknown[]>;
}

/** Replaces the previous preventive copy with one of the current data and journals it. */
export function takePreventiveCopy(store: LocalStore, user: string): Promise<PreventiveCopy> {
  const tables = CATALOGUE.map((m) => m.table);
  return inTransaction(
    store,
    [...tables, 'parametres', 'comptes', 'meta', 'journal'],
    'readwrite',
    async (tx) => {
      const copy: PreventiveCopy = {
        cree_le_utc: store.now().toISOString(),
        version_avant_maj: APPLICATION.version,
        identifiant_paquet: APPLICATION.identifiantPaquet,
        total_fiches: 0,
        structure: null,
        comptes_nb: 0,
        tables: {},
      };
      for (const table of tables) {
        const records = (await result(tx.objectStore(table).getAll())) as unknown[];
        copy.tables[table] = records;
        copy.total_fiches += records.length;
      }
      const structure = (await result(tx.objectStore('parametres').get(STRUCTURE_KEY))) as
        { valeur?: unknown } | undefined;
      copy.structure = structure?.valeur ?? null;
      copy.comptes_nb = await result(tx.objectStore('comptes').count());
      await result(tx.objectStore('meta').put({ cle: PREVENTIVE_COPY_KEY, valeur: copy }));
      await appendJournalIn(tx, store, {
        utilisateur: user,
        action: 'SAUVEGARDE_PREVENTIVE_MAJ',
        cible: APPLICATION.version,
        details: `${copy.total_fiches} fiche(s) protégées`,
      });
      return copy;
    },
  );
}
