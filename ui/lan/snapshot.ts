/**
 * What the main device publishes to its network server: identity, accounts, invitations, the
 * module tables (training records left out) and the deletion list.
 *
 * With registers of tens of thousands of records, reading every store and serialising it every
 * two seconds would freeze the window. The builder reads the registers once, keeps each record's
 * JSON text, and from then on follows the store's notifications of committed writes; a store
 * replaced as a whole (a restore) is read again. Once the server has taken a whole snapshot, a
 * publication carries only what changed since the last one it took (`changePublication.ts`).
 */
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { onRecordChanges, type RecordChange } from '../core/store/changes';
import { countModuleRecords } from '../core/store/counts';
import type { LocalStore } from '../core/store/database';
import { getEntry } from '../core/store/entries';
import { personalisedAccounts } from '../core/store/pulledBatch';
import { plainRecord, recordFieldNames } from '../core/store/recordShape';
import { readAll, type StoredRecord } from '../core/store/records';
import { readTombstones } from '../core/store/tombstones';
import { readStructure, STRUCTURE_KEY, type Structure } from '../core/structure';
import {
  changesText,
  tombstoneTexts,
  tooManyChanges,
  type HeadTexts,
  type Publication,
  type ServerCopy,
} from './changePublication';

export type { Publication } from './changePublication';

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

/** A record as every publication carries it: plain values only. */
const recordText = (r: Readonly<Record<string, unknown>>): string =>
  JSON.stringify(plainRecord(r as RecordValues));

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
  /** Raised by every change of the kept tables and by every team publication. */
  private generation = 0;
  /**
   * Per module store: id → the generation of its last change, for the records changed since the
   * last publication the server took. Only what a taken publication carried is forgotten, so a
   * write made while a publication is on its way goes with the next one.
   */
  private readonly changed = new Map<string, Map<string, number>>();
  /** Raised whenever what the server holds can no longer be known from here. */
  private epoch = 0;
  /** What the server holds, as of the last publication it took in this epoch. */
  private copy: ServerCopy | undefined;
  /** Generation of the last team publication, which replaced the server's accounts and invitations. */
  private teamGeneration = 0;
  /** Counted records minus kept records per module, as seen right after the last whole read. */
  private countGap: Map<string, number> | undefined;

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

  private setOf<T>(map: Map<string, T>, table: string, make: () => T): T {
    let value = map.get(table);
    if (value === undefined) {
      value = make();
      map.set(table, value);
    }
    return value;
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
        this.lose();
        return;
      }
      const changed = this.setOf(this.changed, change.table, () => new Map<string, number>());
      for (const id of change.deleted) {
        texts.delete(id);
        changed.set(id, this.generation);
      }
      for (const r of change.put) {
        const id = String(r.id);
        changed.set(id, this.generation);
        if (keep(r)) texts.set(id, recordText(r));
        else texts.delete(id);
      }
    }
  }

  /** The kept tables can no longer be trusted: they are read whole and published whole next. */
  private lose(): void {
    this.tables = undefined;
    this.changed.clear();
    this.joined.clear();
    this.forgetTaken();
  }

  private async readWhole(): Promise<Map<string, TableTexts>> {
    await this.readStores();
    this.countGap = await this.countGaps();
    return this.tables ?? (await this.readWhole());
  }

  private async readStores(): Promise<Map<string, TableTexts>> {
    this.fullReads += 1;
    this.generation += 1;
    this.during = [];
    try {
      const tables = new Map<string, TableTexts>();
      for (const m of CATALOGUE) {
        const texts: TableTexts = new Map();
        for (const r of await readAll<StoredRecord>(this.store, m.table))
          if (keep(r)) texts.set(r.id, recordText(r));
        tables.set(m.table, texts);
      }
      this.joined.clear();
      this.changed.clear();
      this.tables = tables;
      this.follow(this.during);
      return this.tables ?? (await this.readStores());
    } finally {
      this.during = undefined;
    }
  }

  /**
   * Per module store, the store's own count of its records (kept by every write inside its
   * transaction) minus the records kept here. A gap that moves means a write reached the store
   * without its announcement reaching this builder.
   */
  private async countGaps(): Promise<Map<string, number> | undefined> {
    let counts: Record<string, number>;
    try {
      counts = await countModuleRecords(this.store);
    } catch {
      return undefined;
    }
    // Compared as the counts arrive: a write announced later is not counted yet either.
    const tables = this.tables;
    if (!tables) return undefined;
    return new Map(CATALOGUE.map((m) => [m.table, (counts[m.id] ?? 0) - (tables.get(m.table)?.size ?? 0)]));
  }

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

  /** The parts read at every publication: identity, accounts, invitations and deletions. */
  private async head(): Promise<HeadTexts> {
    const [storedStructure, team, tombstones] = await Promise.all([
      getEntry(this.store, 'parametres', STRUCTURE_KEY),
      this.team(),
      readTombstones(this.store),
    ]);
    const structure =
      storedStructure?.valeur !== undefined
        ? readStructure(storedStructure.valeur)
        : this.fallback().structure;
    return {
      structure: JSON.stringify(structure),
      comptes: JSON.stringify(team.comptes),
      invitations: JSON.stringify(team.invitations),
      tombstones: tombstoneTexts(tombstones),
    };
  }

  private wholeText(head: HeadTexts, tables: Map<string, TableTexts>): string {
    const parts: string[] = [];
    for (const m of CATALOGUE) {
      let text = this.joined.get(m.table);
      if (text === undefined) {
        text = `[${[...(tables.get(m.table)?.values() ?? [])].join(',')}]`;
        this.joined.set(m.table, text);
      }
      parts.push(`${JSON.stringify(m.table)}:${text}`);
    }
    const identity = JSON.stringify({ ...IDENTITY, champs_modules: FIELD_NAMES });
    return (
      `${identity.slice(0, -1)},"structure":${head.structure},"comptes":${head.comptes},` +
      `"invitations":${head.invitations},"tombstones":[${[...head.tombstones.values()].join(',')}],` +
      `"tables":{${parts.join(',')}}}`
    );
  }

  /** The whole snapshot, for `maj_snapshot_wifi` (or the server's start). */
  async whole(): Promise<Publication> {
    const head = await this.head();
    const tables = this.tables ?? (await this.readWhole());
    return this.wholeFrom(head, tables);
  }

  private wholeFrom(head: HeadTexts, tables: Map<string, TableTexts>): Publication {
    return {
      whole: true,
      text: this.wholeText(head, tables),
      records: [...tables.values()].reduce((n, t) => n + t.size, 0),
      copy: { ...head, epoch: this.epoch, generation: this.generation },
    };
  }

  /** The whole snapshot as JSON text. */
  async build(): Promise<string> {
    return (await this.whole()).text;
  }

  /**
   * The next publication: once the server has taken a whole snapshot in this epoch, only what
   * changed since the last publication it took (an empty change when nothing did, which still
   * gives a new revision); otherwise, or when in doubt, the whole snapshot.
   */
  async publication(): Promise<Publication> {
    if (this.tables && this.copy && !(await this.countsAgree())) this.lose();
    const head = await this.head();
    const tables = this.tables ?? (await this.readWhole());
    const copy = this.copy;
    const kept = [...tables.values()].reduce((n, t) => n + t.size, 0);
    if (!copy || copy.epoch !== this.epoch || tooManyChanges(this.changed, kept))
      return this.wholeFrom(head, tables);
    return changesText(
      { tables, changed: this.changed, head, copy, team: this.teamGeneration > copy.generation },
      { epoch: this.epoch, generation: this.generation },
    );
  }

  /** Whether the store's counts moved exactly as the announcements said since the last whole read. */
  private async countsAgree(): Promise<boolean> {
    const before = this.countGap;
    if (!before) return true;
    const now = await this.countGaps();
    if (!now) return true;
    return [...now].every(([table, gap]) => before.get(table) === gap);
  }

  /** The server took this publication: what it carried is known to be there. */
  taken(publication: Publication): void {
    const copy = publication.copy;
    if (copy.epoch !== this.epoch) return;
    if (this.copy && this.copy.generation > copy.generation) return;
    this.copy = copy;
    for (const changed of this.changed.values())
      for (const [id, generation] of changed) if (generation <= copy.generation) changed.delete(id);
  }

  /** The server may hold anything: the next publication is whole. */
  forgetTaken(): void {
    this.epoch += 1;
    this.copy = undefined;
  }

  /**
   * The server may hold another state of this record than this device (a collaborator's change
   * that was not taken here): the next publication carries the record as held here.
   */
  retake(table: string, id: string): void {
    const tables = this.tables;
    if (!tables) return;
    if (!tables.has(table) || id === '') {
      this.forgetTaken();
      return;
    }
    this.generation += 1;
    this.setOf(this.changed, table, () => new Map<string, number>()).set(id, this.generation);
  }

  /**
   * The accounts and invitations alone, as the server takes them without touching its tables;
   * `pulled` are accounts a pull brought whose first access is not written here yet. The next
   * publication carries the accounts and invitations again, as held here.
   */
  async teamPublication(pulled: readonly unknown[] | null = null): Promise<string> {
    const { comptes, invitations } = await this.team();
    const personalised = new Map(
      (pulled ? personalisedAccounts(comptes, pulled) : []).map((a) => [String(a.id), a]),
    );
    this.generation += 1;
    this.teamGeneration = this.generation;
    return JSON.stringify({
      ...IDENTITY,
      comptes: comptes.map((a) => personalised.get(String(a.id)) ?? a),
      invitations,
    });
  }
}
