/**
 * The offline queue of a secondary device: changes made while the main device could not be
 * reached, kept in the device's local storage (it survives sign-outs and closed tabs) and
 * replayed in order when the network comes back.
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

function isQueued(value: unknown): value is MutationRequest {
  if (typeof value !== 'object' || value === null) return false;
  const m = value as Record<string, unknown>;
  return (
    typeof m.op_uuid === 'string' &&
    typeof m.table === 'string' &&
    (m.type === 'upsert' || m.type === 'delete')
  );
}

/** The stored queue; empty when absent, unreadable or not a list. */
export function readQueue(storage: KeyValueStorage | undefined): MutationRequest[] {
  try {
    const parsed: unknown = JSON.parse(readKey(storage, QUEUE_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isQueued) : [];
  } catch {
    return [];
  }
}

export function writeQueue(storage: KeyValueStorage | undefined, queue: readonly MutationRequest[]): void {
  writeKey(storage, QUEUE_KEY, JSON.stringify(queue));
}

/** The queue with this operation at its end, replacing an earlier entry of the same `op_uuid`. */
export function enqueue(queue: readonly MutationRequest[], operation: MutationRequest): MutationRequest[] {
  return [...queue.filter((q) => q.op_uuid !== operation.op_uuid), operation];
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
  /** What stays queued, in order. */
  remaining: MutationRequest[];
  conflicts: WifiConflict[];
  /** The main device ended the session: sign out; the whole queue stays. */
  revoque?: string;
  /** The network failed on the way: the device is offline. */
  horsLigne: boolean;
}

/**
 * Sends the queued operations in order. An accepted, replayed or refused operation leaves the
 * queue (a refusal would only be refused again); a conflict leaves it for the conflict dialog; a
 * network failure keeps it and everything after it; a revoked session keeps the whole queue.
 */
export async function replay(
  queue: readonly MutationRequest[],
  send: (operation: MutationRequest) => Promise<SendOutcome>,
): Promise<ReplayResult> {
  const conflicts: WifiConflict[] = [];
  for (let i = 0; i < queue.length; i++) {
    const op = queue[i]!;
    const outcome = await send(op);
    if (outcome.revoque) {
      return {
        remaining: [...queue],
        conflicts: [],
        revoque: outcome.erreur || 'Session révoquée ou expirée.',
        horsLigne: false,
      };
    }
    if (outcome.horsLigne) return { remaining: queue.slice(i), conflicts, horsLigne: true };
    if (outcome.conflit && outcome.current && op.record) {
      conflicts.push({
        id: String(op.record.id ?? ''),
        table: op.table,
        local: op.record,
        distant: outcome.current,
        source: 'wifi',
      });
    }
  }
  return { remaining: [], conflicts, horsLigne: false };
}
