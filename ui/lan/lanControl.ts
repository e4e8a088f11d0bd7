/**
 * The main device's control of its local-network server: switching it on and off, the periodic
 * pull of collaborators' changes and publication of a fresh snapshot, and device revocation.
 *
 * The host hands over its queue of changes only once. A pulled batch is therefore stored in
 * `meta` before it is applied and stays there until every change of it is in the store: a store
 * write that fails leaves the rest for the next period instead of losing a collaborator's work.
 * Re-applying a change already written is harmless, as `upsert` absorbs a replayed `op_uuid`.
 */
import { isModuleTable } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import type { LocalStore } from '../core/store/database';
import { getEntry, putEntry } from '../core/store/entries';
import { appendJournal } from '../core/store/journal';
import { bulkDelete, putRaw, readAll, upsert } from '../core/store/records';
import { INVITATIONS_KEY, type SnapshotBuilder } from './snapshot';
import {
  defaultStatus,
  DEFAULT_PORT,
  type HostLan,
  type LanSession,
  type LanStatus,
  type PulledMutation,
} from './hostLan';

export const PULL_PERIOD_MS = 2000;
export const KEPT_BATCH_KEY = 'wifi_lot_tire';

export const BROWSER_ONLY =
  "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.";

/** What the card tells after an action; `ok` false is drawn as a failure. */
export interface LanMessage {
  ok: boolean;
  message: string;
}

/** Pulled work not yet in the store. */
export interface KeptBatch {
  mutations: PulledMutation[];
  comptes_maj: RecordValues[] | null;
  invitations_maj: unknown[] | null;
}

const EMPTY: KeptBatch = { mutations: [], comptes_maj: null, invitations_maj: null };

const isEmpty = (b: KeptBatch): boolean =>
  b.mutations.length === 0 && b.comptes_maj === null && b.invitations_maj === null;

/** Changes the store may take: an upsert with a record or a delete with an id, on a module store. */
export function applicable(m: unknown): m is PulledMutation {
  if (typeof m !== 'object' || m === null) return false;
  const p = m as PulledMutation;
  if (!isModuleTable(p.table)) return false;
  if (p.type === 'upsert') {
    const r = p.record;
    return (
      typeof r === 'object' && r !== null && !Array.isArray(r) && typeof r.id === 'string' && r.id !== ''
    );
  }
  return p.type === 'delete' && typeof p.id === 'string' && p.id !== '';
}

export interface LanControlDeps {
  store: LocalStore;
  host: HostLan;
  /** The host's bridge exists (the main device's window). */
  bridge: boolean;
  snapshot: SnapshotBuilder;
  /** The signed-in account's identifier, or "proprietaire". */
  user: () => string;
  onStatus: (status: LanStatus) => void;
  onAccounts: (comptes: RecordValues[]) => void;
  onInvitations: (invitations: unknown[]) => void;
  recount: () => void;
}

export class LanControl {
  private current: LanStatus;
  private guard = false;
  private toggling = false;
  private kept: KeptBatch | undefined;

  constructor(
    private readonly deps: LanControlDeps,
    initial: LanStatus = defaultStatus(),
  ) {
    this.current = initial;
  }

  get status(): LanStatus {
    return this.current;
  }

  private setStatus(status: LanStatus): void {
    this.current = status;
    this.deps.onStatus(status);
  }

  /** The switch of the local-network card; answers the message to show. */
  async toggle(): Promise<LanMessage | undefined> {
    if (!this.deps.bridge) return { ok: false, message: BROWSER_ONLY };
    if (this.toggling) return undefined;
    this.toggling = true;
    try {
      if (this.current.actif) {
        await this.deps.host.stop();
        this.setStatus(defaultStatus());
        await appendJournal(this.deps.store, this.deps.user(), 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
        return {
          ok: true,
          message: 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
        };
      }
      const text = await this.deps.snapshot.build();
      const status = await this.deps.host.start(text, DEFAULT_PORT);
      this.deps.snapshot.markTaken();
      this.setStatus(status);
      await appendJournal(
        this.deps.store,
        this.deps.user(),
        'DEMARRAGE_WIFI_LOCAL',
        status.url_base,
        'actif',
      );
      return {
        ok: true,
        message: `Partage Wi-Fi local actif sur ${status.url_base}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
      };
    } catch (error) {
      return {
        ok: false,
        message: `Impossible de basculer le serveur Wi-Fi local : ${error instanceof Error ? error.message : String(error)}`,
      };
    } finally {
      this.toggling = false;
    }
  }

  private async loadKept(): Promise<KeptBatch> {
    if (this.kept) return this.kept;
    const stored = await getEntry<KeptBatch>(this.deps.store, 'meta', KEPT_BATCH_KEY);
    const v = stored?.valeur;
    this.kept =
      v && typeof v === 'object'
        ? {
            mutations: Array.isArray(v.mutations) ? v.mutations.filter(applicable) : [],
            comptes_maj: Array.isArray(v.comptes_maj) ? v.comptes_maj : null,
            invitations_maj: Array.isArray(v.invitations_maj) ? v.invitations_maj : null,
          }
        : { ...EMPTY };
    return this.kept;
  }

  private async storeKept(batch: KeptBatch): Promise<void> {
    this.kept = batch;
    try {
      await putEntry(this.deps.store, 'meta', KEPT_BATCH_KEY, isEmpty(batch) ? null : batch);
    } catch {
      // Kept in memory until the next period writes it.
    }
  }

  /** Pull, apply, publish; does nothing while a run is under way or the server is off. */
  async pullAndPublish(): Promise<void> {
    if (!this.current.actif || !this.deps.bridge || this.guard) return;
    this.guard = true;
    try {
      const kept = await this.loadKept();
      const pulled = await this.deps.host.pull();
      const fresh = (Array.isArray(pulled.mutations) ? pulled.mutations : []).filter(applicable);
      const batch: KeptBatch = {
        mutations: [...kept.mutations, ...fresh],
        comptes_maj:
          Array.isArray(pulled.comptes_maj) && pulled.comptes_maj.length > 0
            ? pulled.comptes_maj
            : kept.comptes_maj,
        invitations_maj: Array.isArray(pulled.invitations_maj)
          ? pulled.invitations_maj
          : kept.invitations_maj,
      };
      const brought =
        fresh.length > 0 ||
        batch.comptes_maj !== kept.comptes_maj ||
        batch.invitations_maj !== kept.invitations_maj;
      if (brought) await this.storeKept(batch);
      this.setStatus({
        ...this.current,
        sessions: Array.isArray(pulled.sessions) ? pulled.sessions : this.current.sessions,
        revision: typeof pulled.revision === 'number' ? pulled.revision : this.current.revision,
      });
      const left = await this.apply(batch);
      if (brought || !isEmpty(kept)) await this.storeKept(left);
      // A snapshot without the pulled work would take it back from the collaborators' view
      // (and the server's copy of first-access accounts): publish once everything is in.
      if (!isEmpty(left)) return;
      await this.publish();
    } catch {
      // The next period tries again.
    } finally {
      this.guard = false;
    }
  }

  /** Writes the batch into the store in order; answers what could not be written yet. */
  private async apply(batch: KeptBatch): Promise<KeptBatch> {
    const { store } = this.deps;
    let done = 0;
    try {
      for (const m of batch.mutations) {
        const user = m.utilisateur || 'collab_wifi';
        if (m.type === 'upsert') await upsert(store, m.table!, m.record!, user, false);
        else await bulkDelete(store, m.table!, [m.id!], user);
        done += 1;
      }
    } catch {
      // Stops at the first failure: later changes may depend on it.
    }
    if (done > 0) this.deps.recount();
    const left: KeptBatch = { ...batch, mutations: batch.mutations.slice(done) };
    if (left.comptes_maj) {
      try {
        await putRaw(store, 'comptes', left.comptes_maj);
        left.comptes_maj = null;
        this.deps.onAccounts(await readAll<RecordValues>(store, 'comptes'));
      } catch {
        // Kept for the next period.
      }
    }
    if (left.invitations_maj) {
      try {
        await putEntry(store, 'meta', INVITATIONS_KEY, left.invitations_maj);
        this.deps.onInvitations(left.invitations_maj);
        left.invitations_maj = null;
      } catch {
        // Kept for the next period.
      }
    }
    return left;
  }

  /** Builds and publishes a snapshot while the server runs (after team or identity changes). */
  async publish(): Promise<void> {
    if (!this.current.actif || !this.deps.bridge) return;
    const answer = await this.deps.host.publish(await this.deps.snapshot.publication());
    this.deps.snapshot.markTaken();
    if (typeof answer?.revision === 'number') this.setStatus({ ...this.current, revision: answer.revision });
  }

  /** "Révoquer cet appareil": answers the message to show. */
  async revoke(session: LanSession): Promise<LanMessage> {
    const who = `${session.identifiant} (${session.device_label})`;
    try {
      await this.deps.host.revoke(session.token);
      this.setStatus({
        ...this.current,
        sessions: this.current.sessions.filter((s) => s.token !== session.token),
      });
      await appendJournal(
        this.deps.store,
        this.deps.user(),
        'REVOCATION_APPAREIL_WIFI',
        who,
        session.token.slice(0, 10),
      );
      return { ok: true, message: `Appareil « ${who} » déconnecté et révoqué immédiatement.` };
    } catch (error) {
      return {
        ok: false,
        message: `Révocation impossible : ${error instanceof Error ? error.message : String(error)}`,
      };
    }
  }
}
