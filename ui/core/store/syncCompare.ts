/**
 * Comparing another installation's records with ours, record by record: unknown ones are added,
 * higher versions replace, equal versions with different content wait for a person to decide.
 */
import type { RecordValues } from '../catalogue/types';

/** Where a conflict comes from: a sync package file, or a 409 answer on the local network. */
export type ConflictSource = 'paquet' | 'wifi';

/** One waiting decision between two states of the same record. */
export interface Conflict {
  /** Module store name. */
  table: string;
  id: string;
  /** The record as this installation or device holds it. */
  local: RecordValues;
  /** The record as the other side holds it. */
  distant: RecordValues;
  source: ConflictSource;
}

export interface Comparison {
  ajoutes: RecordValues[];
  remplaces: RecordValues[];
  conflits: Conflict[];
}

function versionOf(record: RecordValues): number {
  const v = Number(record.version_enregistrement);
  return Number.isFinite(v) ? v : 0;
}

/** The record's content as compared: the write's time and identifier do not count. */
function contentText(record: RecordValues): string {
  return JSON.stringify({ ...record, modifie_le: '', op_uuid: '' });
}

/**
 * Sorts incoming records against the local ones of one store, in the incoming order. Incoming
 * entries without a text `id` cannot be matched or written and are left out.
 */
export function compareRecords(
  local: readonly RecordValues[],
  incoming: readonly unknown[],
  table: string,
): Comparison {
  const byId = new Map<string, RecordValues>();
  for (const r of local) if (typeof r.id === 'string') byId.set(r.id, r);
  const out: Comparison = { ajoutes: [], remplaces: [], conflits: [] };
  for (const value of incoming) {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) continue;
    const distant = value as RecordValues;
    if (typeof distant.id !== 'string' || distant.id === '') continue;
    const mine = byId.get(distant.id);
    if (!mine) {
      out.ajoutes.push(distant);
      // A package naming the same record twice: the second copy is compared with the first.
      byId.set(distant.id, distant);
    } else if (versionOf(distant) > versionOf(mine)) {
      out.remplaces.push(distant);
      byId.set(distant.id, distant);
    } else if (versionOf(distant) === versionOf(mine) && contentText(distant) !== contentText(mine)) {
      out.conflits.push({ table, id: distant.id, local: mine, distant, source: 'paquet' });
    }
  }
  return out;
}
