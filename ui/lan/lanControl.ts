/**
 * The main device's control of its local-network server: switching it on and off, the periodic
 * pull of collaborators' changes and publication of a fresh snapshot, and device revocation.
 *
 * The host hands over its queue of changes only once. A pulled batch is therefore stored in
 * `meta` before it is applied, and the one transaction that applies it also removes that copy: a
 * failure leaves the whole batch for the next period instead of losing a collaborator's work.
 * Changes to the team (a revocation above all) are published at once, whatever a pull is doing.
 *
 * After the server's start (a whole snapshot), a publication carries only what changed since the
 * last one the server took; whenever the server's copy is in doubt (it refused the changes, a
 * store was replaced whole) the next one is whole again. Publications go one at a time, in the
 * order they were asked for, so an older state never lands after a newer one.
 */
import { isModuleTable } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import type { LocalStore } from '../core/store/database';
import { getEntry, putEntry } from '../core/store/entries';
import { appendJournal } from '../core/store/journal';
import { applyPulledBatch } from '../core/store/pulledBatch';
import { hasRecordShape } from '../core/store/recordShape';
import { readAll } from '../core/store/records';
import type { Conflict } from '../core/store/syncCompare';
import type { Publication, SnapshotBuilder } from './snapshot';
import {
  defaultStatus,
  DEFAULT_PORT,
  type HostLan,
  type LanSession,
  type LanStatus,
  type PublishAnswer,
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

/** The failed network sign-ins a pull reports: positive counts per identifier, anything else dropped. */
export function failedSignIns(reported: unknown): [string, number][] {
  if (typeof reported !== 'object' || reported === null || Array.isArray(reported)) return [];
  return Object.entries(reported).filter(
    (e): e is [string, number] => Number.isInteger(e[1]) && (e[1] as number) > 0,
  );
}

/**
 * Changes the store may take: an upsert of a record of the module's shape, or a delete with an
 * id, on a module store.
 */
export function applicable(m: unknown): m is PulledMutation {
  if (typeof m !== 'object' || m === null) return false;
  const p = m as PulledMutation;
  if (!isModuleTable(p.table)) return false;
  if (p.type === 'upsert') return hasRecordShape(p.table, p.record);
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
  /** Collaborators' changes based on an older version than the one held here, for a person to decide. */
  onConflicts?: (conflicts: Conflict[]) => void;
}

export class LanControl {
  private current: LanStatus;
  private guard = false;
  private toggling = false;
  private kept: KeptBatch | undefined;
  /** The publication under way: the next one waits for it. */
  private sending: Promise<unknown> = Promise.resolve();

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
      const snapshot = await this.deps.snapshot.whole();
      const status = await this.deps.host.start(snapshot.text, DEFAULT_PORT);
      this.deps.snapshot.taken(snapshot);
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
      const received = Array.isArray(pulled.mutations) ? pulled.mutations : [];
      const fresh = received.filter(applicable);
      // The server shows collaborators the changes it accepted: every record they named is
      // published again as this device holds it (written here, or not taken: refused, or in
      // conflict with a newer version held here).
      for (const m of received) this.retake(m);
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
      if (!isEmpty(batch)) {
        // A failure leaves the batch kept (here and in `meta`) and nothing published: a snapshot
        // without the pulled work would take it back from the collaborators' view.
        const outcome = await applyPulledBatch(this.deps.store, batch, KEPT_BATCH_KEY);
        this.kept = { ...EMPTY };
        if (outcome.applied > 0) this.deps.recount();
        if (outcome.accounts.length > 0)
          this.deps.onAccounts(await readAll<RecordValues>(this.deps.store, 'comptes'));
        if (outcome.invitations) this.deps.onInvitations(outcome.invitations);
        if (outcome.conflicts.length > 0) this.deps.onConflicts?.(outcome.conflicts);
      }
      await this.reportFailures(pulled.echecs_connexion);
      await this.publish();
    } catch {
      // The next period tries again.
    } finally {
      this.guard = false;
    }
  }

  /** One journal entry per identifier and burst of failed sign-ins, and a line on the team card. */
  private async reportFailures(reported: unknown): Promise<void> {
    const failures = failedSignIns(reported);
    if (failures.length === 0) return;
    this.setStatus({ ...this.current, echecs: { ...this.current.echecs, ...Object.fromEntries(failures) } });
    for (const [identifiant, count] of failures) {
      await appendJournal(
        this.deps.store,
        this.deps.user(),
        'ECHECS_CONNEXION_WIFI',
        identifiant,
        `${count} échec(s) de connexion par le Wi-Fi`,
      );
    }
  }

  /**
   * After a change to the team (an account created, revoked or reactivated, an invitation made):
   * the accounts and invitations are published at once, so a revocation takes effect on the
   * network whatever a pull is doing, then a whole pull-and-publish follows.
   */
  async teamChanged(): Promise<void> {
    if (!this.current.actif || !this.deps.bridge) return;
    try {
      await this.inTurn(async () => {
        // First accesses pulled but not yet written here are kept in what is published, so the
        // server does not go back to the old secrets for a moment.
        const kept = this.kept?.comptes_maj ?? null;
        this.tookRevision(await this.deps.host.publish(await this.deps.snapshot.teamPublication(kept)));
      });
    } catch {
      // The pull-and-publish below and the next period publish the team too.
    }
    await this.pullAndPublish();
  }

  /** Runs `work` once the publication under way has ended, and before any asked for later. */
  private inTurn<T>(work: () => Promise<T>): Promise<T> {
    const turn = this.sending.then(work, work);
    this.sending = turn.catch(() => undefined);
    return turn;
  }

  private tookRevision(answer: PublishAnswer | undefined): void {
    if (typeof answer?.revision === 'number') this.setStatus({ ...this.current, revision: answer.revision });
  }

  /** A record a pulled change named goes out again as held here; a change naming none, everything. */
  private retake(m: PulledMutation): void {
    const id = m?.type === 'upsert' ? m.record?.id : m?.id;
    if (typeof m?.table === 'string' && typeof id === 'string') this.deps.snapshot.retake(m.table, id);
    else this.deps.snapshot.forgetTaken();
  }

  /** Publishes while the server runs (after team or identity changes, and every period). */
  async publish(): Promise<void> {
    if (!this.current.actif || !this.deps.bridge) return;
    await this.inTurn(async () => {
      const publication = await this.deps.snapshot.publication();
      this.tookRevision(await this.send(publication));
      this.deps.snapshot.taken(publication);
    });
  }

  /**
   * Sends one publication. When the server refuses changes (it has taken no whole snapshot since
   * it started, or cannot read them) or its copy is otherwise in doubt, the whole snapshot follows
   * at once.
   */
  private async send(publication: Publication): Promise<PublishAnswer | undefined> {
    const { host, snapshot } = this.deps;
    if (publication.whole) return host.publish(publication.text);
    try {
      const answer = await host.publishChanges(publication.text);
      return publication.tombstones ? await host.publish(publication.tombstones) : answer;
    } catch {
      snapshot.forgetTaken();
      const whole = await snapshot.publication();
      const answer = await host.publish(whole.text);
      snapshot.taken(whole);
      return answer;
    }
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
