/**
 * The snapshot the main device publishes to its network server: identity, accounts, invitations,
 * the module tables (training records left out) and the deletion list, as one JSON text.
 *
 * With registers of tens of thousands of records, reading every store and serialising it every
 * two seconds would freeze the window. The builder reads the registers once, keeps each record's
 * JSON text, and from then on follows the store's notifications of committed writes; a store
 * replaced as a whole (a restore) is read again.
 */
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { onRecordChanges, type RecordChange } from '../core/store/changes';
import type { LocalStore } from '../core/store/database';
import { getEntry } from '../core/store/entries';
import { personalisedAccounts } from '../core/store/pulledBatch';
import { recordFieldNames } from '../core/store/recordShape';
import { readAll, type StoredRecord } from '../core/store/records';
import { readTombstones } from '../core/store/tombstones';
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

const IDENTITY = {
  app_nom: APPLICATION.nom,
  app_version: APPLICATION.version,
  identifiant_paquet: APPLICATION.identifiantPaquet,
};

/** Per module store, the field names its records may carry: the server refuses any other. */
const FIELD_NAMES = Object.fromEntries(CATALOGUE.map((m) => [m.table, [...recordFieldNames(m.table)]]));

const keep = (r: Readonly<Record<string, unknown>>): boolean => r.est_formation !== true;

export class SnapshotBuilder {
  /** Per module store: record id → the record's JSON text; undefined until read whole. */
  private tables: Map<string, TableTexts> | undefined;
  /** Per module store: its array as JSON text, while unchanged. */
  private readonly joined = new Map<string, string>();
  /** Writes committed while the stores are being read whole, applied once the read ends. */
  private during: RecordChange[] | undefined;
  private readonly stop: () => void;
  /** Counts whole reads, for tests and the bench. */
  fullReads = 0;
  /** Raised by every change of the kept tables. */
  private generation = 0;
  private built: { head: string; generation: number } | undefined;
  private taken: { head: string; generation: number } | undefined;

  constructor(
    private readonly store: LocalStore,
    private readonly fallback: () => SnapshotFallback,
  ) {
    this.stop = onRecordChanges(store, (changes) => {
      if (this.during) this.during.push(...changes);
      else this.follow(changes);
    });
  }

  /** Stops following the store. */
  dispose(): void {
    this.stop();
  }

  private follow(changes: readonly RecordChange[]): void {
    const tables = this.tables;
    if (!tables) return;
    for (const change of changes) {
      const texts = tables.get(change.table);
      if (!texts) continue;
      this.generation += 1;
      this.joined.delete(change.table);
      if (change.reset) {
        this.tables = undefined;
        return;
      }
      for (const id of change.deleted) texts.delete(id);
      for (const r of change.put) {
        const id = String(r.id);
        if (keep(r)) texts.set(id, JSON.stringify(r));
        else texts.delete(id);
      }
    }
  }

  private async readWhole(): Promise<Map<string, TableTexts>> {
    this.fullReads += 1;
    this.generation += 1;
    this.during = [];
    try {
      const tables = new Map<string, TableTexts>();
      for (const m of CATALOGUE) {
        const texts: TableTexts = new Map();
        for (const r of await readAll<StoredRecord>(this.store, m.table))
          if (keep(r)) texts.set(r.id, JSON.stringify(r));
        tables.set(m.table, texts);
      }
      this.joined.clear();
      this.tables = tables;
      this.follow(this.during);
      return this.tables ?? (await this.readWhole());
    } finally {
      this.during = undefined;
    }
  }

  /** The parts read at every build: the small head (identity, accounts, invitations, deletions). */
  /** The accounts as stored and the invitations as published (stored, or the shell's). */
  private async team(): Promise<{ comptes: Record<string, unknown>[]; invitations: unknown[] }> {
    const [comptes, invitations] = await Promise.all([
      readAll<Record<string, unknown>>(this.store, 'comptes'),
      getEntry(this.store, 'meta', INVITATIONS_KEY),
    ]);
    return {
      comptes,
      invitations: withExpiryMs(
        Array.isArray(invitations?.valeur) ? invitations.valeur : this.fallback().invitations,
      ),
    };
  }

  private async head(): Promise<string> {
    const [storedStructure, team, tombstones] = await Promise.all([
      getEntry(this.store, 'parametres', STRUCTURE_KEY),
      this.team(),
      readTombstones(this.store),
    ]);
    const structure =
      storedStructure?.valeur !== undefined
        ? readStructure(storedStructure.valeur)
        : this.fallback().structure;
    return JSON.stringify({
      ...IDENTITY,
      champs_modules: FIELD_NAMES,
      structure,
      comptes: team.comptes,
      invitations: team.invitations,
      tombstones,
    });
  }

  /** The whole snapshot as JSON text. */
  async build(): Promise<string> {
    const headText = await this.head();
    const tables = this.tables ?? (await this.readWhole());
    this.built = { head: headText, generation: this.generation };
    const parts: string[] = [];
    for (const m of CATALOGUE) {
      let text = this.joined.get(m.table);
      if (text === undefined) {
        text = `[${[...(tables.get(m.table)?.values() ?? [])].join(',')}]`;
        this.joined.set(m.table, text);
      }
      parts.push(`${JSON.stringify(m.table)}:${text}`);
    }
    return `${headText.slice(0, -1)},"tables":{${parts.join(',')}}}`;
  }

  /**
   * The text of the next publication: the whole snapshot, or, when nothing changed since the last
   * one the server took, only the application's identity. The server keeps every field a snapshot
   * leaves out, so both give it the same state (and a new revision), but the second spares
   * serialising and sending tens of megabytes every period.
   */
  async publication(): Promise<string> {
    const headText = await this.head();
    const last = this.taken;
    if (this.tables && last && last.head === headText && last.generation === this.generation) {
      this.built = last;
      return JSON.stringify(IDENTITY);
    }
    return this.build();
  }

  /** The server took the text last built: the next unchanged publication can be the short one. */
  markTaken(): void {
    this.taken = this.built;
  }

  /**
   * The server's tables may differ from what was last published (it holds changes this device
   * did not take): the next publication is whole.
   */
  forgetTaken(): void {
    this.taken = undefined;
  }

  /**
   * The accounts and invitations alone, as the server takes them without touching its tables;
   * `pulled` are accounts a pull brought whose first access is not written here yet.
   */
  async teamPublication(pulled: readonly unknown[] | null = null): Promise<string> {
    const { comptes, invitations } = await this.team();
    const personalised = new Map(
      (pulled ? personalisedAccounts(comptes, pulled) : []).map((a) => [String(a.id), a]),
    );
    return JSON.stringify({
      ...IDENTITY,
      comptes: comptes.map((a) => personalised.get(String(a.id)) ?? a),
      invitations,
    });
  }
}
