/**
 * The snapshot the main device publishes to its network server: identity, accounts, invitations,
 * the module tables (training records left out) and the deletion list, as one JSON text.
 *
 * With registers of tens of thousands of records, reading every store and serialising it every
 * two seconds would freeze the window. The builder keeps each record's JSON text and follows the
 * journal, in which every record write leaves an entry: a created or modified record is read
 * again by its identifier, a deletion is found through its tombstones, and anything else (an
 * import, a restore, examples) makes it read the stores whole once more.
 */
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { journalAfter, journalPosition, recordsById } from '../core/store/journalReads';
import type { LocalStore } from '../core/store/database';
import { getEntry } from '../core/store/entries';
import { readAll, type StoredRecord } from '../core/store/records';
import { readTombstones, type Tombstone } from '../core/store/tombstones';
import { readStructure, STRUCTURE_KEY, type Structure } from '../core/structure';

export const INVITATIONS_KEY = 'invitations_equipe';

/** What the shell holds, used when the store has no value of its own. */
export interface SnapshotFallback {
  structure: Structure;
  invitations: readonly unknown[];
}

/** Each invitation with `expire_le_ms`, taken from `expire_le` when it has none. */
export function withExpiryMs(invitations: readonly unknown[]): unknown[] {
  return invitations.map((inv) => {
    if (typeof inv !== 'object' || inv === null) return inv;
    const i = inv as Record<string, unknown>;
    if (i.expire_le_ms !== undefined) return i;
    const ms = typeof i.expire_le === 'string' ? Date.parse(i.expire_le) : NaN;
    return Number.isNaN(ms) ? i : { ...i, expire_le_ms: ms };
  });
}

type TableTexts = Map<string, string>;

const keep = (r: StoredRecord): boolean => r.est_formation !== true;

/** Journal actions that name one record as `table:id`. */
const RECORD_ACTIONS = new Set([
  'CREATION',
  'MODIFICATION',
  'CONFLIT_RESOLU_LOCAL',
  'CONFLIT_RESOLU_DISTANT',
]);

/** Journal actions that touch neither module records nor tombstones (those are read at every build). */
const OTHER_ACTIONS = new Set([
  'INITIALISATION',
  'MAJ_PARAMETRES',
  'AJOUT_COLLABORATEUR',
  'REVOCATION_COLLAB',
  'REACTIVATION_COLLAB',
  'INVITATION_VALIDEE',
  'DEMARRAGE_WIFI_LOCAL',
  'ARRET_WIFI_LOCAL',
  'REVOCATION_APPAREIL_WIFI',
  'SAUVEGARDE_PREVENTIVE_MAJ',
  'TELECHARGEMENT_MAJ_VERIFIEE',
  'INSTALLATION_MAJ_VERIFIEE',
]);

export class SnapshotBuilder {
  /** Per module store: record id → the record's JSON text. */
  private tables: Map<string, TableTexts> | undefined;
  /** Per module store: its array as JSON text, while unchanged. */
  private joined = new Map<string, string>();
  private position = 0;
  /** Counts whole reads, for tests and the bench. */
  fullReads = 0;

  constructor(
    private readonly store: LocalStore,
    private readonly fallback: () => SnapshotFallback,
  ) {}

  /** Forgets everything: the next build reads the stores whole. */
  invalidate(): void {
    this.tables = undefined;
    this.joined.clear();
  }

  private async readWhole(): Promise<Map<string, TableTexts>> {
    this.fullReads += 1;
    const position = await journalPosition(this.store);
    const tables = new Map<string, TableTexts>();
    for (const m of CATALOGUE) {
      const texts: TableTexts = new Map();
      for (const r of await readAll(this.store, m.table)) if (keep(r)) texts.set(r.id, JSON.stringify(r));
      tables.set(m.table, texts);
    }
    this.position = position;
    this.joined.clear();
    return tables;
  }

  /** Brings the kept texts up to date with the journal; false when a whole read is needed. */
  private async follow(tables: Map<string, TableTexts>, stones: readonly Tombstone[]): Promise<boolean> {
    const entries = await journalAfter(this.store, this.position);
    if (entries.length === 0) return true;
    const reread = new Map<string, Set<string>>();
    const removed = new Map<string, Set<string>>();
    const add = (into: Map<string, Set<string>>, table: string, id: string) => {
      const ids = into.get(table) ?? new Set<string>();
      ids.add(id);
      into.set(table, ids);
    };
    for (const e of entries) {
      if (RECORD_ACTIONS.has(e.action)) {
        const at = e.cible.indexOf(':');
        const table = e.cible.slice(0, at);
        if (at < 0 || !tables.has(table)) return false;
        add(reread, table, e.cible.slice(at + 1));
      } else if (e.action === 'SUPPRESSION_GROUPEE' && tables.has(e.cible)) {
        const count = Number(/^nb=(\d+)$/.exec(e.details)?.[1]);
        const gone = stones.filter((t) => t.table === e.cible && t.deleted_at === e.horodatage);
        if (gone.length !== count) return false;
        for (const t of gone) add(removed, t.table, t.id);
      } else if (!OTHER_ACTIONS.has(e.action)) return false;
    }
    for (const [table, ids] of removed) {
      for (const id of ids) tables.get(table)?.delete(id);
      this.joined.delete(table);
    }
    for (const [table, ids] of reread) {
      const texts = tables.get(table)!;
      const found = await recordsById(this.store, table, [...ids]);
      for (const id of ids) texts.delete(id);
      for (const r of found) if (keep(r)) texts.set(r.id, JSON.stringify(r));
      this.joined.delete(table);
    }
    this.position = Number(entries.at(-1)?.ordre_chaine) || this.position;
    return true;
  }

  /** The snapshot as JSON text. */
  async build(): Promise<string> {
    const fallback = this.fallback();
    const [storedStructure, comptes, invitations, tombstones] = await Promise.all([
      getEntry(this.store, 'parametres', STRUCTURE_KEY),
      readAll(this.store, 'comptes'),
      getEntry(this.store, 'meta', INVITATIONS_KEY),
      readTombstones(this.store),
    ]);
    let tables = this.tables;
    if (!tables || !(await this.follow(tables, tombstones))) tables = await this.readWhole();
    this.tables = tables;
    const structure =
      storedStructure?.valeur !== undefined ? readStructure(storedStructure.valeur) : fallback.structure;
    const head = {
      app_nom: APPLICATION.nom,
      app_version: APPLICATION.version,
      identifiant_paquet: APPLICATION.identifiantPaquet,
      structure,
      comptes,
      invitations: withExpiryMs(
        Array.isArray(invitations?.valeur) ? invitations.valeur : fallback.invitations,
      ),
      tombstones,
    };
    const parts: string[] = [];
    for (const m of CATALOGUE) {
      let text = this.joined.get(m.table);
      if (text === undefined) {
        text = `[${[...(tables.get(m.table)?.values() ?? [])].join(',')}]`;
        this.joined.set(m.table, text);
      }
      parts.push(`${JSON.stringify(m.table)}:${text}`);
    }
    const headText = JSON.stringify(head);
    return `${headText.slice(0, -1)},"tables":{${parts.join(',')}}}`;
  }
}
