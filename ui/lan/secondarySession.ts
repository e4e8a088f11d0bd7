// Over 400 lines: the collaborator's session is one state (token, account, tables, queue, conflicts) that every step reads.
/**
 * A secondary device's session with the main device: the token, the signed-in account, the
 * tables of the latest snapshot with the device's own queued changes on top, the online flag,
 * the offline queue and the conflicts met. Screens read its state and call its operations; it
 * tells its listeners after every change.
 */
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { randomUuid } from '../core/secrets';
import { defaultStructure, readStructure, type Structure } from '../core/structure';
import type { Compte } from '../core/accounts';
import { readKey, removeKey, writeKey, type KeyValueStorage } from '../core/storage';
import type { Mutation, MutationOutcome } from '../workspace/recordChannel';
import type { Detection } from './detection';
import {
  applyQueued,
  enqueue,
  isOwnedBy,
  ownChanges,
  queuedBy,
  readQueue,
  replay,
  writeQueue,
  type QueuedChange,
  type WifiConflict,
} from './offlineQueue';
import {
  NOT_KEPT,
  type HeldRevision,
  type MutationRequest,
  type SecondaryApi,
  type SnapshotOutcome,
} from './secondaryApi';

export const TOKEN_KEY = 'talvek-wifi-secondary-token';
export const POLL_MS = 4000;

export const SIGN_OUT_MESSAGES = {
  manuel: "Vous avez été déconnecté de l'équipe.",
  inactivite: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  arriere_plan: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
} as const;

export interface SecondaryState {
  detection: Detection;
  token?: string;
  compte?: Compte;
  structure: Structure;
  /** Store name → records shown: the snapshot's with the account's own queued changes applied. */
  tables: Record<string, RecordValues[]>;
  online: boolean;
  /** A copy of the device's whole offline queue, every author's changes. */
  queue: QueuedChange[];
  /** The signed-in account's own queued changes, the only ones this session sends and shows. */
  pending: QueuedChange[];
  conflicts: WifiConflict[];
  /** The sentence the team sign-in screen shows first (a revocation, a sign-out). */
  message: string;
}

export interface SessionDeps {
  api: SecondaryApi;
  /** Window session storage: the token (lost when the tab closes). */
  session: KeyValueStorage | undefined;
  /** Device storage: the offline queue (kept across sign-outs and closed tabs). */
  device: KeyValueStorage | undefined;
  now?: () => Date;
  newId?: () => string;
}

/** Per module, its number of records that are not training records. */
export function countTables(
  tables: Readonly<Record<string, readonly RecordValues[]>>,
): Record<string, number> {
  return Object.fromEntries(
    CATALOGUE.map((m) => [m.id, (tables[m.table] ?? []).filter((r) => r.est_formation !== true).length]),
  );
}

function asAccount(value: unknown): Compte | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const c = value as Record<string, unknown>;
  const identifiant = typeof c.identifiant === 'string' ? c.identifiant : '';
  return {
    ...(c as Partial<Compte>),
    id: typeof c.id === 'string' ? c.id : identifiant,
    identifiant,
    nom_affiche: typeof c.nom_affiche === 'string' ? c.nom_affiche : identifiant,
    nom_complet: typeof c.nom_complet === 'string' && c.nom_complet !== '' ? c.nom_complet : identifiant,
    role: typeof c.role === 'string' ? c.role : 'lecteur',
    sel_hex: '',
    pin_hash_hex: '',
    actif: c.actif !== false,
    cree_le: typeof c.cree_le === 'string' ? c.cree_le : '',
  };
}

function snapshotTables(received: unknown): Record<string, RecordValues[]> {
  const source =
    typeof received === 'object' && received !== null ? (received as Record<string, unknown>) : {};
  const out: Record<string, RecordValues[]> = {};
  for (const m of CATALOGUE) {
    const list = source[m.table];
    out[m.table] = Array.isArray(list)
      ? list.filter((r): r is RecordValues => typeof r === 'object' && r !== null)
      : [];
  }
  return out;
}

/** The snapshot's tables as the device holds them, and the revision they are at. */
export interface Followed {
  tables: Record<string, RecordValues[]>;
  held?: HeldRevision;
}

function heldOf(answer: SnapshotOutcome): HeldRevision | undefined {
  if (typeof answer.revision !== 'number') return undefined;
  return typeof answer.serie === 'string' && answer.serie !== ''
    ? { revision: answer.revision, serie: answer.serie }
    : { revision: answer.revision };
}

const objectOf = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;

/**
 * The tables after a snapshot answer: a whole snapshot replaces them; an answer to `depuis`
 * writes the records it carries over those of the same `id` (or appends them) and removes the
 * identifiers it lists. Undefined when the answer does not follow from what is held (another
 * revision, an unreadable part): the device then reads the whole snapshot.
 */
export function followAnswer(current: Followed, answer: SnapshotOutcome): Followed | undefined {
  if (answer.tables !== undefined) return { tables: snapshotTables(answer.tables), held: heldOf(answer) };
  const held = current.held;
  if (!held || typeof answer.revision !== 'number') return undefined;
  if (answer.inchange === true) return answer.revision === held.revision ? current : undefined;
  const written = objectOf(answer.changements);
  const removed = objectOf(answer.suppressions);
  if (answer.depuis !== held.revision || !written || !removed) return undefined;
  const tables = { ...current.tables };
  for (const [name, list] of Object.entries(written)) {
    if (!Array.isArray(list)) return undefined;
    if (!(name in tables)) continue; // not a register this device shows
    const next = [...tables[name]!];
    const at = new Map(next.map((r, i) => [r.id, i]));
    for (const record of list) {
      if (typeof record !== 'object' || record === null) return undefined;
      const r = record as RecordValues;
      const i = at.get(r.id);
      if (i === undefined) {
        at.set(r.id, next.length);
        next.push(r);
      } else next[i] = r;
    }
    tables[name] = next;
  }
  for (const [name, ids] of Object.entries(removed)) {
    if (!Array.isArray(ids)) return undefined;
    if (!(name in tables)) continue;
    const gone = new Set(ids);
    tables[name] = tables[name]!.filter((r) => !gone.has(r.id));
  }
  return { tables, held: heldOf(answer) };
}

export class SecondarySession {
  private current: SecondaryState;
  private readonly listeners = new Set<() => void>();
  /** The snapshot's own tables, before the queued changes are laid over them, and their revision. */
  private received: Followed = { tables: {} };
  private readonly now: () => Date;
  private readonly newId: () => string;

  constructor(
    detection: Detection,
    private readonly deps: SessionDeps,
  ) {
    this.now = deps.now ?? (() => new Date());
    this.newId = deps.newId ?? randomUuid;
    this.current = {
      detection,
      structure: defaultStructure(),
      tables: {},
      online: true,
      queue: readQueue(deps.device),
      pending: [],
      conflicts: [],
      message: '',
    };
  }

  get state(): SecondaryState {
    return this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): SecondaryState => this.current;

  private set(change: Partial<SecondaryState>): void {
    this.current = { ...this.current, ...change };
    for (const listener of this.listeners) listener();
  }

  private storeQueue(queue: QueuedChange[]): void {
    writeQueue(this.deps.device, queue);
    const pending = ownChanges(queue, this.current.compte?.id);
    this.set({ queue, pending, tables: applyQueued(this.received.tables, pending) });
  }

  /** Resumes the window's stored session, if the main device still accepts it. */
  async resume(): Promise<void> {
    const token = readKey(this.deps.session, TOKEN_KEY);
    if (!token) return;
    const answer = await this.deps.api.snapshot(token);
    const compte = answer.ok ? asAccount(answer.compte) : undefined;
    if (!compte) {
      removeKey(this.deps.session, TOKEN_KEY);
      if (answer.erreur) this.set({ message: answer.erreur });
      return;
    }
    this.set({ token, compte });
    this.take(answer);
  }

  /** The team sign-in screen's success: keeps the session and reads a fresh snapshot at once. */
  connected(answer: Record<string, unknown>): boolean {
    const compte = asAccount(answer.compte);
    if (typeof answer.token !== 'string' || answer.token === '' || !compte) return false;
    writeKey(this.deps.session, TOKEN_KEY, answer.token);
    const change: Partial<SecondaryState> = {
      token: answer.token,
      compte,
      message: '',
      pending: ownChanges(this.current.queue, compte.id),
    };
    if (answer.structure !== undefined) change.structure = readStructure(answer.structure);
    this.set(change);
    void this.refresh();
    return true;
  }

  /** Takes a snapshot answer; false when it does not follow from what the device holds. */
  private take(answer: SnapshotOutcome): boolean {
    const followed = followAnswer(this.received, answer);
    if (!followed) {
      this.received = { tables: this.received.tables };
      return false;
    }
    // Nothing moved: the screens keep the very same lists.
    if (followed === this.received && answer.structure === undefined && answer.compte === undefined) {
      if (!this.current.online) this.set({ online: true });
      return true;
    }
    this.received = followed;
    const change: Partial<SecondaryState> = { online: true };
    if (answer.structure !== undefined) change.structure = readStructure(answer.structure);
    const compte =
      (answer.compte !== undefined ? asAccount(answer.compte) : undefined) ?? this.current.compte;
    change.compte = compte;
    change.pending = ownChanges(this.current.queue, compte?.id);
    change.tables = applyQueued(this.received.tables, change.pending);
    this.set(change);
    return true;
  }

  /** Forgets the session after the main device ended it; the sign-in screen shows `message`. */
  localSignOut(message: string): void {
    removeKey(this.deps.session, TOKEN_KEY);
    this.received = { tables: {} };
    this.set({ token: undefined, compte: undefined, tables: {}, pending: [], message });
  }

  /**
   * Reads into the session what moved since the revision the device holds (the whole snapshot
   * the first time, and whenever the answer does not follow from what it holds).
   */
  async refresh(): Promise<void> {
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const token = this.current.token;
      if (!token) return;
      const answer = await this.deps.api.snapshot(token, this.received.held);
      if (token !== this.current.token) return;
      if (answer.revoque) {
        this.localSignOut(answer.erreur || 'Votre session a été révoquée ou a expiré.');
        return;
      }
      if (!answer.ok) {
        this.set({ online: false });
        return;
      }
      if (this.take(answer)) return;
    }
  }

  /**
   * Sends the signed-in account's queued changes in order, then refreshes when none of them
   * stayed queued. Other authors' changes wait for their own sessions.
   */
  async replayQueue(): Promise<void> {
    const token = this.current.token;
    if (!token) return;
    const compteId = this.current.compte?.id;
    const queue = readQueue(this.deps.device);
    const result = await replay(queue, compteId, (op) => this.deps.api.send(token, op, false));
    if (result.revoque) {
      this.localSignOut(result.revoque);
      return;
    }
    // Operations queued while the replay ran stay behind the ones it kept.
    const sent = new Set(queue.map((q) => q.op_uuid));
    const later = readQueue(this.deps.device).filter((q) => !sent.has(q.op_uuid));
    const remaining = [...result.remaining, ...later];
    this.storeQueue(remaining);
    const change: Partial<SecondaryState> = {};
    if (result.horsLigne) change.online = false;
    if (result.nonConserve !== undefined) change.online = true;
    if (result.conflicts.length > 0) change.conflicts = [...this.current.conflicts, ...result.conflicts];
    this.set(change);
    if (ownChanges(remaining, compteId).length === 0) await this.refresh();
  }

  /** One polling period (also the banner's "Synchroniser"). */
  tick(): Promise<void> {
    return ownChanges(readQueue(this.deps.device), this.current.compte?.id).length > 0
      ? this.replayQueue()
      : this.refresh();
  }

  /** The module screen's write channel on this device. */
  mutate = async (mutation: Mutation): Promise<MutationOutcome> => {
    const token = this.current.token;
    if (!token) return { ok: false, message: 'Session Wi-Fi non active.' };
    const request: MutationRequest = {
      op_uuid:
        mutation.type === 'upsert' && typeof mutation.record.op_uuid === 'string' && mutation.record.op_uuid
          ? mutation.record.op_uuid
          : this.newId(),
      type: mutation.type,
      table: mutation.table,
      cree_le: this.now().toISOString(),
    };
    if (mutation.type === 'upsert') {
      request.record = mutation.record;
      if (mutation.base_version !== undefined) request.base_version = mutation.base_version;
    } else request.id = mutation.id;
    const outcome = await this.deps.api.send(token, request, false);
    if (outcome.revoque) {
      const message = outcome.erreur || 'Session révoquée ou expirée par le Propriétaire.';
      this.localSignOut(message);
      return { ok: false, message };
    }
    if (outcome.horsLigne || outcome.reessayer) {
      // Unreachable, or reached but unable to keep it: the change waits here and is sent again.
      this.set({ online: !outcome.horsLigne });
      const compte = this.current.compte;
      const entry = compte
        ? queuedBy(request, { compte_id: compte.id, identifiant: compte.identifiant })
        : request;
      this.storeQueue(enqueue(readQueue(this.deps.device), entry));
      const queued: MutationOutcome = {
        ok: true,
        horsLigne: true,
        message: outcome.reessayer
          ? outcome.erreur || NOT_KEPT
          : 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
      };
      if (request.record) queued.record = request.record;
      return queued;
    }
    if (outcome.conflit && outcome.current && request.record) {
      this.set({
        conflicts: [
          ...this.current.conflicts,
          {
            id: String(request.record.id ?? ''),
            table: request.table,
            local: request.record,
            distant: outcome.current,
            source: 'wifi',
          },
        ],
      });
      return {
        ok: false,
        conflit: true,
        message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
      };
    }
    if (outcome.ok) {
      this.set({ online: true });
      await this.refresh();
      return { ok: true, record: outcome.record ?? request.record };
    }
    return { ok: false, message: outcome.erreur || "Action refusée par l'appareil maître." };
  };

  /** Hands the waiting conflicts over (to the conflict dialog) and forgets them. */
  takeConflicts = (): WifiConflict[] => {
    const taken = this.current.conflicts;
    if (taken.length > 0) this.set({ conflicts: [] });
    return [...taken];
  };

  /** Settles a conflict met on this device: `local` resends the device's version over the other. */
  settle = async (conflict: Omit<WifiConflict, 'source'>, choice: 'local' | 'distant'): Promise<void> => {
    const token = this.current.token;
    this.set({
      conflicts: this.current.conflicts.filter((c) => c.table !== conflict.table || c.id !== conflict.id),
    });
    if (!token) return;
    if (choice === 'local') {
      const base = Number(conflict.distant.version_enregistrement);
      const request: MutationRequest = {
        op_uuid: this.newId(),
        type: 'upsert',
        table: conflict.table,
        record: conflict.local,
        cree_le: this.now().toISOString(),
      };
      if (Number.isInteger(base) && base >= 0) request.base_version = base;
      await this.deps.api.send(token, request, true);
    }
    // Only this account's queued changes of the record give way; another author's are theirs.
    const compteId = this.current.compte?.id;
    this.storeQueue(
      readQueue(this.deps.device).filter(
        (q) => !isOwnedBy(q, compteId) || q.table !== conflict.table || q.record?.id !== conflict.id,
      ),
    );
    await this.refresh();
  };

  /** Signs out: the token is forgotten first, then the main device is told. */
  async signOut(message: string): Promise<void> {
    const token = this.current.token;
    this.localSignOut(message);
    if (token) await this.deps.api.logout(token);
  }
}
