/**
 * For tests: a stand-in for the host's network server that keeps its tables as the real one does,
 * from whole snapshots (`maj_snapshot_wifi`), changes (`maj_changements_wifi`) and collaborators'
 * changes queued for the pull, and counts what crosses the bridge.
 */
import type { HostLan, LanStatus, PullResult } from './hostLan';
import type { PulledMutation } from './hostLan';

type Row = Record<string, unknown>;

export interface ServerTables {
  structure: unknown;
  comptes: unknown[];
  invitations: unknown[];
  tables: Record<string, Row[]>;
  tombstones: Row[];
}

export interface SentText {
  command: 'demarrer_serveur_wifi' | 'maj_snapshot_wifi' | 'maj_changements_wifi';
  text: string;
}

export const RUNNING: LanStatus = {
  actif: true,
  ip: '192.168.1.23',
  port: 47821,
  url_base: 'http://192.168.1.23:47821',
  sessions: [],
  revision: 4,
};

const sameId = (id: unknown) => (r: Row) => String(r.id ?? '') === String(id);
const samePair = (t: Row) => (u: Row) => u.table === t.table && u.id === t.id;

export class FakeServer implements HostLan {
  /** Pull results handed over before the queued changes (tests fill it). */
  readonly queue: PullResult[] = [];
  /** Every publication text, in order. */
  readonly sent: SentText[] = [];
  state: ServerTables = { structure: {}, comptes: [], invitations: [], tables: {}, tombstones: [] };
  revision = 4;
  /** The server has taken a whole snapshot since it started: it takes changes. */
  tookWhole = false;
  private pending: PulledMutation[] = [];
  /** When set, a publication waits for it before it is applied. */
  hold: Promise<void> | undefined;
  /** Makes the next publications of changes fail as the bridge does with the host's error text. */
  refuseChanges = false;
  starts = 0;
  private ops = 0;

  /** Texts sent by one command. */
  texts(command: SentText['command']): string[] {
    return this.sent.filter((s) => s.command === command).map((s) => s.text);
  }

  /** Every publication text, whatever its command. */
  get published(): string[] {
    return this.sent.filter((s) => s.command !== 'demarrer_serveur_wifi').map((s) => s.text);
  }

  start = async (snapshotJson: string): Promise<LanStatus> => {
    this.starts += 1;
    this.sent.push({ command: 'demarrer_serveur_wifi', text: snapshotJson });
    this.applyWhole(JSON.parse(snapshotJson) as Row);
    return { ...RUNNING, revision: this.revision };
  };

  stop = async (): Promise<void> => undefined;
  status = async (): Promise<LanStatus> => ({ ...RUNNING, revision: this.revision });
  revoke = async (): Promise<void> => undefined;

  publish = async (snapshotJson: string) => {
    this.sent.push({ command: 'maj_snapshot_wifi', text: snapshotJson });
    await this.hold;
    this.applyWhole(JSON.parse(snapshotJson) as Row);
    return { ok: true, revision: this.revision };
  };

  publishChanges = async (changesJson: string) => {
    this.sent.push({ command: 'maj_changements_wifi', text: changesJson });
    await this.hold;
    if (!this.tookWhole || this.refuseChanges)
      throw new Error("Aucun instantané complet n'a encore été publié.");
    this.applyChanges(JSON.parse(changesJson) as Row);
    return { ok: true, revision: this.revision };
  };

  pull = async (): Promise<PullResult> => {
    const queued = this.queue.shift();
    if (queued) return queued;
    return {
      mutations: this.pending.splice(0),
      comptes_maj: null,
      invitations_maj: null,
      sessions: [],
      revision: this.revision,
    };
  };

  /** The server lost its state (a restart): it takes no changes until a whole snapshot. */
  restart(): void {
    this.tookWhole = false;
    this.state = { structure: {}, comptes: [], invitations: [], tables: {}, tombstones: [] };
  }

  /** A collaborator's change as the server takes it: into its tables at once, queued for the pull. */
  mutate(change: { table: string; record?: Row; id?: string; base_version?: number }): void {
    const op = `op-collab-${++this.ops}`;
    const list = (this.state.tables[change.table] ??= []);
    if (change.record) {
      const existing = list.find(sameId(change.record.id));
      const current = Number(existing?.version_enregistrement ?? 0);
      const record: Row = {
        ...change.record,
        version_enregistrement: Math.max(current, change.base_version ?? current) + 1,
        op_uuid: op,
        est_formation: false,
      };
      const mutation = { op_uuid: op, type: 'upsert', table: change.table, record, utilisateur: 'awa' };
      this.pending.push(
        change.base_version === undefined ? mutation : { ...mutation, base_version: change.base_version },
      );
      const pair = { table: change.table, id: record.id };
      this.state.tombstones = this.state.tombstones.filter((t) => !samePair(pair)(t));
    } else {
      const id = String(change.id);
      this.pending.push({ op_uuid: op, type: 'delete', table: change.table, id, utilisateur: 'awa' });
      const tombstone = {
        table: change.table,
        id,
        deleted_at: '2026-11-20T10:00:00.000Z',
        deleted_by: 'awa',
      };
      this.state.tombstones = [...this.state.tombstones.filter((t) => !samePair(tombstone)(t)), tombstone];
    }
    this.replay([this.pending.at(-1)!]);
    this.revision += 1;
  }

  private replay(mutations: readonly PulledMutation[]): void {
    for (const m of mutations) {
      const list = (this.state.tables[m.table!] ??= []);
      if (m.type === 'upsert' && m.record) {
        const at = list.findIndex(sameId(m.record.id));
        if (at >= 0) list[at] = m.record;
        else list.push(m.record);
      } else if (m.type === 'delete') {
        this.state.tables[m.table!] = list.filter((r) => !sameId(m.id)(r));
      }
    }
  }

  private applyHead(snapshot: Row): void {
    if (typeof snapshot.structure === 'object' && snapshot.structure !== null)
      this.state.structure = snapshot.structure;
    if (Array.isArray(snapshot.comptes)) this.state.comptes = snapshot.comptes;
    if (Array.isArray(snapshot.invitations)) this.state.invitations = snapshot.invitations;
  }

  private applyWhole(snapshot: Row): void {
    this.applyHead(snapshot);
    if (typeof snapshot.tables === 'object' && snapshot.tables !== null) {
      this.state.tables = structuredClone(snapshot.tables) as Record<string, Row[]>;
      this.replay(this.pending);
      this.tookWhole = true;
    }
    if (Array.isArray(snapshot.tombstones)) this.state.tombstones = snapshot.tombstones as Row[];
    this.revision += 1;
  }

  private applyChanges(changes: Row): void {
    const written = (changes.changements ?? {}) as Record<string, Row[]>;
    const deleted = (changes.suppressions ?? {}) as Record<string, string[]>;
    for (const [table, records] of Object.entries(written)) {
      const list = (this.state.tables[table] ??= []);
      for (const record of records) {
        const at = list.findIndex(sameId(record.id));
        if (at >= 0) list[at] = record;
        else list.push(record);
        const pair = { table, id: record.id };
        this.state.tombstones = this.state.tombstones.filter((t) => !samePair(pair)(t));
      }
    }
    for (const [table, ids] of Object.entries(deleted)) {
      const gone = new Set(ids);
      this.state.tables[table] = (this.state.tables[table] ?? []).filter((r) => !gone.has(String(r.id)));
    }
    for (const t of (changes.tombstones ?? []) as Row[])
      this.state.tombstones = [...this.state.tombstones.filter((u) => !samePair(t)(u)), t];
    this.applyHead(changes);
    this.replay(this.pending);
    this.revision += 1;
  }
}

/** A snapshot's or the server's parts in an order that does not depend on how they were built. */
export function comparable(state: ServerTables): ServerTables {
  const byId = (a: Row, b: Row) => String(a.id).localeCompare(String(b.id));
  const byPair = (a: Row, b: Row) =>
    `${String(a.table)}\u0000${String(a.id)}`.localeCompare(`${String(b.table)}\u0000${String(b.id)}`);
  return {
    structure: state.structure,
    comptes: state.comptes,
    invitations: state.invitations,
    tables: Object.fromEntries(
      Object.entries(state.tables)
        .filter(([, list]) => list.length > 0)
        .map(([table, list]) => [table, [...list].sort(byId)]),
    ),
    tombstones: [...state.tombstones].sort(byPair),
  };
}
