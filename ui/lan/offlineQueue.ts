/**
 * The offline queue of a secondary device: changes made while the main device could not be
 * reached, kept in the device's local storage (it survives sign-outs and closed tabs) and
 * replayed in order when the network comes back.
 *
 * A phone is often shared, so each queued change carries the account that made it, and only
 * that account's session sends it or shows it: an operator's queued delete must never run under
 * the manager who signs in after them. Entries written before authors were kept have none; no
 * session can tell whose they are, so none sends them and they stay where they are.
 */
import type { RecordValues } from '../core/catalogue/types';
import type { KeyValueStorage } from '../core/storage';
import { readKey, writeKey } from '../core/storage';
import type { MutationRequest, SendOutcome } from './secondaryApi';

export const QUEUE_KEY = 'talvek-wifi-offline-queue';

/** A version conflict handed to the conflict dialog. */
export interface WifiConflict {
  table: string;
  id: string;
  local: RecordValues;
  distant: RecordValues;
  source: 'wifi';
}

/** A queued change and its author, as the session's account gave them when it was queued. */
export interface QueuedChange extends MutationRequest {
  compte_id?: string;
  identifiant?: string;
}

/** The author of a queued change, when it has one. */
export interface QueueOwner {
  compte_id: string;
  identifiant: string;
}

function isQueued(value: unknown): value is QueuedChange {
  if (typeof value !== 'object' || value === null) return false;
  const m = value as Record<string, unknown>;
  return (
    typeof m.op_uuid === 'string' &&
    typeof m.table === 'string' &&
    (m.type === 'upsert' || m.type === 'delete')
  );
}

/** The stored queue; empty when absent, unreadable or not a list. */
export function readQueue(storage: KeyValueStorage | undefined): QueuedChange[] {
  try {
    const parsed: unknown = JSON.parse(readKey(storage, QUEUE_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isQueued) : [];
  } catch {
    return [];
  }
}

export function writeQueue(storage: KeyValueStorage | undefined, queue: readonly QueuedChange[]): void {
  writeKey(storage, QUEUE_KEY, JSON.stringify(queue));
}

/** The queue with this operation at its end, replacing an earlier entry of the same `op_uuid`. */
export function enqueue(queue: readonly QueuedChange[], operation: QueuedChange): QueuedChange[] {
  return [...queue.filter((q) => q.op_uuid !== operation.op_uuid), operation];
}

/** An operation as it is queued: signed with the account that made it. */
export function queuedBy(operation: MutationRequest, owner: QueueOwner): QueuedChange {
  return { ...operation, compte_id: owner.compte_id, identifiant: owner.identifiant };
}

function ownerId(operation: QueuedChange): string | undefined {
  const id = operation.compte_id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

/** Whether this account queued the change; an entry without an author belongs to nobody. */
export function isOwnedBy(operation: QueuedChange, compteId: string | undefined): boolean {
  return compteId !== undefined && compteId !== '' && ownerId(operation) === compteId;
}

/** The changes this account queued, in order; none when nobody is signed in. */
export function ownChanges(queue: readonly QueuedChange[], compteId: string | undefined): QueuedChange[] {
  return queue.filter((q) => isOwnedBy(q, compteId));
}

/** The request the main device receives: the author stays on this device (the session says who sends). */
export function forSending(operation: QueuedChange): MutationRequest {
  const request: QueuedChange = { ...operation };
  delete request.compte_id;
  delete request.identifiant;
  return request;
}

/**
 * The sign-in screen's line about the changes waiting on this device and whose they are;
 * empty when none is waiting for a known author.
 */
export function waitingNotice(queue: readonly QueuedChange[]): string {
  const authors = new Map<string, string>();
  let count = 0;
  for (const q of queue) {
    const id = ownerId(q);
    if (id === undefined) continue;
    count += 1;
    if (!authors.has(id))
      authors.set(id, typeof q.identifiant === 'string' && q.identifiant ? q.identifiant : id);
  }
  if (count === 0) return '';
  return `${count} modification(s) hors ligne en attente sur cet appareil : elles seront envoyées à la connexion de leur auteur (${[...authors.values()].join(', ')}).`;
}

/** The tables as the device shows them: the snapshot's lists with the queued changes on top. */
export function applyQueued(
  tables: Readonly<Record<string, readonly RecordValues[]>>,
  queue: readonly MutationRequest[],
): Record<string, RecordValues[]> {
  const out: Record<string, RecordValues[]> = {};
  for (const [name, list] of Object.entries(tables)) out[name] = [...list];
  for (const op of queue) {
    const list = out[op.table] ?? (out[op.table] = []);
    if (op.type === 'upsert' && op.record) {
      const at = list.findIndex((r) => r.id === op.record?.id);
      if (at >= 0) list[at] = op.record;
      else list.unshift(op.record);
    } else if (op.type === 'delete' && op.id !== undefined) {
      out[op.table] = list.filter((r) => r.id !== op.id);
    }
  }
  return out;
}

export interface ReplayResult {
  /** What stays queued, in order: the account's kept changes among everyone else's. */
  remaining: QueuedChange[];
  conflicts: WifiConflict[];
  /** The main device ended the session: sign out; the whole queue stays. */
  revoque?: string;
  /** The network failed on the way: the device is offline. */
  horsLigne: boolean;
  /** The main device could not keep a change: the main device's sentence; it stays queued. */
  nonConserve?: string;
}

/**
 * Sends the signed-in account's queued operations in order; other authors' operations are not
 * sent and keep their places. An accepted, replayed or refused operation leaves the queue (a
 * refusal would only be refused again); a conflict leaves it for the conflict dialog; a network
 * failure, or a main device that could not keep the change, keeps it and everything after it (so
 * that they still arrive in order); a revoked session keeps the whole queue.
 */
export async function replay(
  queue: readonly QueuedChange[],
  compteId: string | undefined,
  send: (operation: MutationRequest) => Promise<SendOutcome>,
): Promise<ReplayResult> {
  const conflicts: WifiConflict[] = [];
  const gone = new Set<QueuedChange>();
  const kept = () => queue.filter((q) => !gone.has(q));
  for (const op of ownChanges(queue, compteId)) {
    const outcome = await send(forSending(op));
    if (outcome.revoque) {
      return {
        remaining: [...queue],
        conflicts: [],
        revoque: outcome.erreur || 'Session révoquée ou expirée.',
        horsLigne: false,
      };
    }
    if (outcome.horsLigne) return { remaining: kept(), conflicts, horsLigne: true };
    if (outcome.reessayer) {
      return { remaining: kept(), conflicts, horsLigne: false, nonConserve: outcome.erreur || '' };
    }
    if (outcome.conflit && outcome.current && op.record) {
      conflicts.push({
        id: String(op.record.id ?? ''),
        table: op.table,
        local: op.record,
        distant: outcome.current,
        source: 'wifi',
      });
    }
    gone.add(op);
  }
  return { remaining: kept(), conflicts, horsLigne: false };
}
