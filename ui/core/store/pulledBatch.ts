/**
 * Applying what collaborators did through the local network, as the main device pulls it from
 * its server: their record changes, the first accesses they made and the invitations they used.
 * All of it is one transaction, so a failure leaves the stores as they were and the batch can be
 * applied again; a change already applied is recognised by its `op_uuid` and skipped.
 *
 * The main device owns its team: from the server it takes only what a collaborator's device can
 * change (a first access's new salt and hashes, an invitation's progress), never `actif`, `role`
 * or the list of accounts and invitations. It also owns the envelope of its records: versions,
 * dates and the example and training flags are set here, whatever the device sent.
 */
import { CATALOGUE } from '../catalogue/catalogue';
import type { RecordValues } from '../catalogue/types';
import { INVITATIONS_KEY, invitationList, type Invitation } from '../invitations';
import { emitRecordChanges, type RecordChange } from './changes';
import { inTransaction, result, type LocalStore } from './database';
import type { Entry } from './entries';
import { checkRecordShape } from './recordShape';
import { RecordBatch, type StoredRecord } from './records';
import type { Conflict } from './syncCompare';

/** One change as the server queued it. */
export interface PulledChange {
  op_uuid?: string;
  type?: string;
  table?: string;
  record?: RecordValues;
  id?: string;
  utilisateur?: string;
  /** The version the collaborator's change was based on, when the device said. */
  base_version?: number;
  /** The collaborator chose to overwrite a newer version. */
  force?: boolean;
}

export interface PulledBatch {
  mutations: readonly PulledChange[];
  /** The server's accounts, when a first access changed one of them. */
  comptes_maj: readonly unknown[] | null;
  /** The server's invitations, when a device used or met one. */
  invitations_maj: readonly unknown[] | null;
}

export interface PulledOutcome {
  /** Record changes written. */
  applied: number;
  /** Changes based on an older version than the one held here: left for a person to decide. */
  conflicts: Conflict[];
  /** Changes refused for their shape. */
  refused: number;
  /** Accounts whose first access was taken. */
  accounts: RecordValues[];
  /** The invitation list after the merge, when it changed. */
  invitations?: Invitation[];
}

/** Fields of the envelope that only this device sets. */
const DEVICE_FIELDS = [
  'version_enregistrement',
  'cree_le',
  'modifie_le',
  'est_exemple',
  'est_formation',
  'op_uuid',
];

const SECRET_FIELDS = ['sel_hex', 'pin_hash_hex', 'mot_de_passe_hash_hex'] as const;

const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

/**
 * The accounts held here that a collaborator personalised on the server: the first access's new
 * salt and hashes and `premier_acces` false; everything else of the account stays as held here,
 * and accounts the server holds that this device does not are ignored.
 */
export function personalisedAccounts(
  local: readonly RecordValues[],
  pulled: readonly unknown[],
): RecordValues[] {
  const byId = new Map<string, Record<string, unknown>>();
  for (const p of pulled)
    if (typeof p === 'object' && p !== null && nonEmptyText((p as RecordValues).id))
      byId.set((p as RecordValues).id as string, p as Record<string, unknown>);
  const changed: RecordValues[] = [];
  for (const account of local) {
    const server = byId.get(String(account.id));
    if (!server || account.premier_acces !== true || server.premier_acces !== false) continue;
    if (!SECRET_FIELDS.every((f) => nonEmptyText(server[f]))) continue;
    const next: RecordValues = { ...account, premier_acces: false };
    for (const f of SECRET_FIELDS) next[f] = server[f];
    changed.push(next);
  }
  return changed;
}

const STATUS_RANK: Record<string, number> = { active: 0, reservee: 1, expiree: 2, consommee: 2, annulee: 2 };

/**
 * The invitation list held here with the progress the server saw (reserved, used, expired), by
 * code; a status never goes back, and invitations the server does not know stay as they are.
 * Undefined when nothing changed.
 */
export function progressedInvitations(
  local: readonly Invitation[],
  pulled: readonly unknown[],
): Invitation[] | undefined {
  const seen = new Map<string, string>();
  for (const p of pulled) {
    if (typeof p !== 'object' || p === null) continue;
    const { code, statut } = p as Record<string, unknown>;
    if (typeof code !== 'string' || typeof statut !== 'string' || !(statut in STATUS_RANK)) continue;
    if (!seen.has(code)) seen.set(code, statut);
  }
  let changed = false;
  const merged = local.map((invitation) => {
    const statut = seen.get(invitation.code);
    if (statut === undefined) return invitation;
    if (STATUS_RANK[statut]! <= (STATUS_RANK[invitation.statut] ?? 0)) return invitation;
    changed = true;
    return { ...invitation, statut };
  });
  return changed ? merged : undefined;
}

/** A record's version as a whole number from 1, 1 when it carries none. */
export function recordVersion(record: RecordValues): number {
  const v = Number(record.version_enregistrement);
  return Number.isInteger(v) && v >= 1 ? v : 1;
}

/** The values a pulled record may set here: its business fields, under the change's `op_uuid`. */
function incomingValues(record: RecordValues, op: string | undefined): RecordValues {
  const values: RecordValues = { ...record };
  for (const f of DEVICE_FIELDS) delete values[f];
  if (nonEmptyText(op)) values.op_uuid = op;
  else if (nonEmptyText(record.op_uuid)) values.op_uuid = record.op_uuid;
  return values;
}

const MODULE_TABLES = CATALOGUE.map((m) => m.table);

/**
 * `meta` entry of the collaborators' changes waiting for a decision: the collaborator's text
 * exists nowhere else, so it is kept until the owner settles it, across "Reporter" and restarts.
 */
export const WAITING_CONFLICTS_KEY = 'conflits_wifi_en_attente';

function conflictList(value: unknown): Conflict[] {
  return Array.isArray(value)
    ? value.filter(
        (c): c is Conflict =>
          typeof c === 'object' && c !== null && typeof c.table === 'string' && typeof c.id === 'string',
      )
    : [];
}

/** The collaborators' changes still waiting for a decision, oldest first. */
export function readWaitingConflicts(store: LocalStore): Promise<Conflict[]> {
  return inTransaction(store, ['meta'], 'readonly', async (tx) => {
    const entry = (await result(tx.objectStore('meta').get(WAITING_CONFLICTS_KEY))) as Entry | undefined;
    return conflictList(entry?.valeur);
  });
}

/** Forgets the waiting decisions on one record, inside a transaction that includes `meta`. */
export async function settleWaitingConflictIn(tx: IDBTransaction, table: string, id: string): Promise<void> {
  const meta = tx.objectStore('meta');
  const entry = (await result(meta.get(WAITING_CONFLICTS_KEY))) as Entry | undefined;
  const list = conflictList(entry?.valeur);
  const left = list.filter((c) => c.table !== table || c.id !== id);
  if (left.length !== list.length) await result(meta.put({ cle: WAITING_CONFLICTS_KEY, valeur: left }));
}

/**
 * Applies a pulled batch in one transaction: record changes in order (each journalled as the
 * collaborator's), the first accesses, the invitations' progress and the counts; `clearKey`
 * names a `meta` entry (the kept copy of the batch) removed in the same transaction.
 */
export async function applyPulledBatch(
  store: LocalStore,
  batch: PulledBatch,
  clearKey?: string,
): Promise<PulledOutcome> {
  const now = store.now().toISOString();
  const outcome: PulledOutcome = { applied: 0, conflicts: [], refused: 0, accounts: [] };
  let writes: RecordBatch | undefined;
  await inTransaction(store, [...MODULE_TABLES, 'journal', 'meta', 'comptes'], 'readwrite', async (tx) => {
    const records = await RecordBatch.open(tx, store, now);
    writes = records;
    // What this batch already made of a record: a later change of it builds on that.
    const current = new Map<string, StoredRecord | undefined>();
    const held = async (table: string, id: string): Promise<StoredRecord | undefined> => {
      const key = `${table}\u0000${id}`;
      if (current.has(key)) return current.get(key);
      return (await result(tx.objectStore(table).get(id))) as StoredRecord | undefined;
    };
    for (const m of batch.mutations) {
      const user = nonEmptyText(m.utilisateur) ? m.utilisateur : 'collab_wifi';
      const table = m.table ?? '';
      if (m.type === 'upsert') {
        const shape = checkRecordShape(table, m.record);
        if (!shape.ok) {
          outcome.refused++;
          continue;
        }
        const id = shape.record.id;
        const existing = await held(table, id);
        const base = m.base_version;
        const stale =
          existing !== undefined &&
          m.force !== true &&
          typeof base === 'number' &&
          Number.isInteger(base) &&
          base >= 0 &&
          recordVersion(existing) > base &&
          existing.op_uuid !== m.op_uuid;
        if (stale) {
          outcome.conflicts.push({ table, id, local: existing, distant: shape.record, source: 'wifi' });
          continue;
        }
        const before = existing?.op_uuid;
        const written = records.upsert(table, incomingValues(shape.record, m.op_uuid), user, existing);
        current.set(`${table}\u0000${id}`, written);
        if (written.op_uuid !== before || existing === undefined) outcome.applied++;
      } else if (m.type === 'delete' && nonEmptyText(m.id) && MODULE_TABLES.includes(table)) {
        const existing = await held(table, m.id);
        records.delete(table, m.id, user, existing);
        current.set(`${table}\u0000${m.id}`, undefined);
        outcome.applied++;
      }
    }
    if (batch.comptes_maj) {
      const accounts = tx.objectStore('comptes');
      const local = (await result(accounts.getAll())) as RecordValues[];
      outcome.accounts = personalisedAccounts(local, batch.comptes_maj);
      await Promise.all(outcome.accounts.map((account) => result(accounts.put(account))));
    }
    const meta = tx.objectStore('meta');
    if (batch.invitations_maj) {
      const entry = (await result(meta.get(INVITATIONS_KEY))) as Entry | undefined;
      const merged = progressedInvitations(invitationList(entry?.valeur), batch.invitations_maj);
      if (merged) {
        await result(meta.put({ cle: INVITATIONS_KEY, valeur: merged }));
        outcome.invitations = merged;
      }
    }
    if (outcome.conflicts.length > 0) {
      const entry = (await result(meta.get(WAITING_CONFLICTS_KEY))) as Entry | undefined;
      const waiting = [...conflictList(entry?.valeur), ...outcome.conflicts];
      await result(meta.put({ cle: WAITING_CONFLICTS_KEY, valeur: waiting }));
    }
    if (clearKey) await result(meta.delete(clearKey));
    await records.finish();
  });
  const changes: RecordChange[] = [...(writes?.changes ?? [])].map(([table, c]) => ({ table, ...c }));
  if (outcome.accounts.length > 0) changes.push({ table: 'comptes', put: outcome.accounts, deleted: [] });
  emitRecordChanges(store, changes);
  return outcome;
}
