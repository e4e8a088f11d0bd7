/**
 * The one way the module screen, its form and the CSV import read and write records. On the main
 * device (and in training mode) it runs the store operations; on a secondary device of the local
 * network it reads the latest snapshot and sends each write to the main device as a mutation.
 */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { randomUuid } from '../core/secrets';
import type { LocalStore } from '../core/store/database';
import { StoreError } from '../core/store/errors';
import { bulkDelete, readAll, upsert, upsertMany, type StoredRecord } from '../core/store/records';
import { realRecords, recordsOfSpace } from '../core/trainingSpace';
import { byModifiedDesc } from './listView';
import type { Register } from './register';
import { storeRegister } from './storeRegister';

export interface SaveOutcome {
  ok: boolean;
  message?: string;
  /** The main device refused the write because its version moved on. */
  conflit?: boolean;
  record?: RecordValues;
}

export interface DeleteOutcome {
  ok: boolean;
  /** Identifiers actually deleted (or queued), in order. */
  supprimes: string[];
  message?: string;
}

export interface SaveManyOutcome {
  ok: boolean;
  /** Records saved. */
  enregistres: number;
  message?: string;
}

export interface RecordChannel {
  /** The module's records for the current setting, most recently modified first. */
  load(module: ModuleDefinition): Promise<StoredRecord[]>;
  save(table: string, values: RecordValues, baseVersion?: number): Promise<SaveOutcome>;
  remove(table: string, ids: readonly string[]): Promise<DeleteOutcome>;
  /** New records saved together, all or none (one transaction on the main device). */
  saveMany?(table: string, list: readonly RecordValues[]): Promise<SaveManyOutcome>;
  /** The module's live register, where the store announces its writes. */
  register?(module: ModuleDefinition): Register;
}

/** Why a local write failed, in words the user can pass on. */
export function failureText(error: unknown): string | undefined {
  if (error instanceof StoreError) return error.message;
  if (error instanceof DOMException) {
    if (error.name === 'QuotaExceededError') return "l'espace de stockage de cet appareil est plein";
    return error.message ? `${error.name} : ${error.message}` : error.name;
  }
  if (error instanceof Error && error.message) return error.message;
  return undefined;
}

/** The main device's channel over the local store. */
export function localChannel(store: LocalStore, utilisateur: string, training: boolean): RecordChannel {
  return {
    register: (module) => storeRegister(store, module, training),
    async saveMany(table, list) {
      try {
        const saved = await upsertMany(store, table, list, utilisateur, training);
        return { ok: true, enregistres: saved.length };
      } catch (error) {
        return { ok: false, enregistres: 0, message: failureText(error) };
      }
    },
    async load(module) {
      const records = await readAll(store, module.table);
      return byModifiedDesc(recordsOfSpace(records, training));
    },
    async save(table, values) {
      try {
        return { ok: true, record: await upsert(store, table, values, utilisateur, training) };
      } catch (error) {
        return { ok: false, message: failureText(error) };
      }
    },
    async remove(table, ids) {
      try {
        await bulkDelete(store, table, ids, utilisateur);
        return { ok: true, supprimes: [...ids] };
      } catch (error) {
        // The deletion is one transaction: on failure nothing was deleted.
        const reason = failureText(error);
        return {
          ok: false,
          supprimes: [],
          message: `Suppression impossible sur cet appareil${reason ? ` (${reason})` : ''} : aucune fiche n'a été supprimée.`,
        };
      }
    },
  };
}

/** A mutation sent from a secondary device to the main device. */
export type Mutation =
  | { type: 'upsert'; table: string; record: RecordValues; base_version?: number }
  | { type: 'delete'; table: string; id: string };

export interface MutationOutcome {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: RecordValues;
  message?: string;
}

export interface RemoteChannelOptions {
  /** The records of every module store in the latest snapshot, keyed by store name. */
  tables: () => Readonly<Record<string, readonly RecordValues[]>>;
  send: (mutation: Mutation) => Promise<MutationOutcome>;
  now?: () => Date;
  newId?: () => string;
}

/** A secondary device's channel: snapshot reads, writes as mutations to the main device. */
export function remoteChannel(options: RemoteChannelOptions): RecordChannel {
  const now = options.now ?? (() => new Date());
  const newId = options.newId ?? randomUuid;
  // A sender that throws must still end in an outcome: the screen waits for one to clear its busy state.
  const send = async (mutation: Mutation): Promise<MutationOutcome> => {
    try {
      return await options.send(mutation);
    } catch {
      return { ok: false };
    }
  };
  return {
    async load(module) {
      const rows = (options.tables()[module.table] ?? []) as StoredRecord[];
      return byModifiedDesc(realRecords(rows));
    },
    async save(table, values, baseVersion) {
      const instant = now().toISOString();
      const record: RecordValues = {
        ...values,
        id: typeof values.id === 'string' && values.id !== '' ? values.id : newId(),
        op_uuid: newId(),
        version_enregistrement: (baseVersion ?? 0) + 1,
        cree_le: instant,
        modifie_le: instant,
        est_formation: false,
      };
      const mutation: Mutation = { type: 'upsert', table, record };
      if (baseVersion !== undefined) mutation.base_version = baseVersion;
      const outcome = await send(mutation);
      if (outcome.conflit) {
        return {
          ok: false,
          conflit: true,
          message:
            outcome.message || 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
        };
      }
      if (outcome.ok && outcome.horsLigne) {
        return {
          ok: true,
          record,
          message:
            outcome.message ||
            'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
        };
      }
      if (outcome.ok) {
        const result: SaveOutcome = { ok: true, record: outcome.record ?? record };
        if (outcome.message) result.message = outcome.message;
        return result;
      }
      return { ok: false, message: outcome.message || "Enregistrement refusé par l'appareil maître." };
    },
    async remove(table, ids) {
      const supprimes: string[] = [];
      for (const id of ids) {
        const outcome = await send({ type: 'delete', table, id });
        if (!outcome.ok) {
          return {
            ok: false,
            supprimes,
            message: outcome.message || "Suppression refusée par l'appareil maître.",
          };
        }
        supprimes.push(id);
      }
      return { ok: true, supprimes };
    },
  };
}
