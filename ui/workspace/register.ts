// Over 400 lines: one class whose loading, ordering and moving by writes share one cache.
/**
 * A register: the records of one module as the list shows them, loaded once and then kept
 * current from the writes that the store announces after they commit. A save or a deletion moves
 * only the records it touched; the sorted orders in use are updated by merging, not re-sorted.
 * On the main device one register per module and mode lives as long as the store, so going back
 * to a module shows it at once. Every record enters plain: a value that an earlier build stored
 * nested reads as its text, so that the record shows, sorts and is found instead of breaking the list.
 */
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { RecordChange } from '../core/store/changes';
import { plainRecord } from '../core/store/recordShape';
import type { StoredRecord } from '../core/store/records';
import {
  filterRecords,
  inRecordOrder,
  isWholeList,
  normaliseSearch,
  recordOrder,
  recordSearchText,
  type ListCriteria,
} from './listView';
import { FigureSums } from './figureSums';
import { markStep } from '../core/timeline';
import { mergeSorted, moveFew } from './sortedLists';

export type SortCriteria = Pick<ListCriteria, 'triColonne' | 'triSens'>;

/** Orders kept sorted at a time; a third sort drops the oldest. */
const KEPT_ORDERS = 2;
/** Records whose search text is prepared per slice of background work after a load. */
const SEARCH_SLICE = 4000;
/** Records read ahead of the whole register to show its first screen. */
export const FIRST_SCREEN = 60;

/** Time after the last change before the first screen is kept for the next start. */
const KEEP_DELAY = 1500;

/** Reads a register's records; a reader that reads in chunks hands each one to `each` as it comes. */
export type RegisterRead = (
  each: (chunk: readonly StoredRecord[]) => void,
  /** Records read so far, where the read is long (a register prepared for the first time). */
  progress: (read: number) => void,
) => Promise<StoredRecord[]>;

/** Reads the records that open a list in this order; null when it cannot tell them apart cheaply. */
export interface LeadingReader {
  rows: (criteria: SortCriteria, limit: number) => Promise<StoredRecord[] | null>;
  /** The register's size as the store keeps it, when it does. */
  size: () => Promise<number | undefined>;
  /** The first screen kept at the last write, when the store has not been written since. */
  kept?: (criteria: SortCriteria) => Promise<StoredRecord[] | null>;
  /** Keeps the first screen of a list order (the identifiers are asked when it is written). */
  keep?: (criteria: SortCriteria, ids: () => readonly string[] | null) => Promise<void>;
}

export class Register {
  private byId: Map<string, StoredRecord> | null = null;
  private loading: Promise<void> | null = null;
  /** Changes announced while the store was being read; applied once it has been. */
  private pending: RecordChange[] = [];
  private orders = new Map<string, StoredRecord[]>();
  private listeners = new Set<() => void>();
  private failure: unknown = null;
  private lastShown: {
    sorted: readonly StoredRecord[];
    recherche: string;
    filtreStatut: string;
    displayed: readonly StoredRecord[];
  } | null = null;
  /**
   * While the register loads: the first records of the list order it opens in, read ahead, with
   * the register's size as the store keeps it. A write during the load withdraws them (the loaded
   * register has it): `aheadRead` moves, and a read ahead still under way is then not shown.
   */
  private ahead: { key: string; rows: readonly StoredRecord[]; size: number | undefined } | null = null;
  private aheadRead = 0;
  private keepTimer: ReturnType<typeof setTimeout> | undefined;
  /** The key figures of the whole register, kept per change where they can be kept exactly. */
  private figures: FigureSums | null = null;
  /** Records read so far while a long first read goes on (null otherwise). */
  private readSoFar: number | null = null;
  /** Moves at every change, so that screens can tell the register changed. */
  version = 0;

  /**
   * @param live true when the store's write announcements reach `apply`; otherwise the screen
   *   reloads the register after its own writes (a secondary device reads snapshots).
   */
  constructor(
    readonly module: ModuleDefinition,
    private readonly read: RegisterRead,
    readonly live = false,
    private readonly belongs: (record: Readonly<Record<string, unknown>>) => boolean = () => true,
    private readonly leading?: LeadingReader,
    /**
     * Reads whole records by identifier, for a register that holds only what its list needs of
     * each (the store's digest); a register of whole records answers from memory.
     */
    private readonly wholeRecords?: (ids: readonly string[]) => Promise<(StoredRecord | undefined)[]>,
    /** The records read are plain already (the store's digest rows): they enter as they are. */
    private readonly readsPlain = false,
  ) {}

  get loaded(): boolean {
    return this.byId !== null;
  }

  get size(): number {
    return this.byId?.size ?? 0;
  }

  get(id: string): StoredRecord | undefined {
    if (this.byId) return this.byId.get(id);
    return this.ahead?.rows.find((r) => String(r.id) === id);
  }

  /**
   * Loads the register unless it is loaded or loading; rejects when the store cannot be read.
   * With the criteria of the list about to be shown, its first screen is read first, when the
   * order allows, and shown (`preview`) while the whole register is read.
   */
  ensure(criteria?: ListCriteria): Promise<void> {
    if (this.byId) return Promise.resolve();
    if (this.loading) return this.loading;
    this.failure = null;
    this.pending = [];
    this.ahead = null;
    const ahead = criteria ? this.readAhead(criteria, ++this.aheadRead) : Promise.resolve();
    // Records are made plain and their search texts prepared as chunks arrive, while the engine
    // reads the next ones; a record that needed repair is found again through `repaired`.
    let prepared = 0;
    const repaired = new Map<StoredRecord, StoredRecord>();
    const prepare = (chunk: readonly StoredRecord[]) => {
      for (const stored of chunk) {
        const record = plainRecord(stored);
        if (record !== stored) repaired.set(stored, record);
        recordSearchText(record);
      }
      prepared += chunk.length;
    };
    let lastShown = 0;
    const progress = (read: number) => {
      this.readSoFar = read;
      // A progress line is worth a render every few percent, not at every chunk.
      const size = this.ahead?.size;
      if (size === undefined || read - lastShown >= size / 50) {
        lastShown = read;
        this.changed();
      }
    };
    const loading = ahead
      .then(() => this.read(prepare, progress))
      .then(
        (records) => {
          if (this.loading !== loading) return;
          this.loading = null;
          this.ahead = null;
          this.readSoFar = null;
          const started = performance.now();
          const byId = new Map<string, StoredRecord>();
          const seen = prepared === records.length;
          for (const stored of records) {
            const plain = this.readsPlain ? stored : undefined;
            const record = plain ?? (seen ? (repaired.get(stored) ?? stored) : plainRecord(stored));
            if (this.belongs(record)) byId.set(String(record.id), record);
          }
          this.byId = byId;
          this.figures = FigureSums.over(this.module, byId.values());
          markStep(`registre-index|${this.module.table}`, started);
          this.orders.clear();
          const pending = this.pending;
          this.pending = [];
          if (pending.length > 0) this.merge(pending);
          this.changed();
          if (prepared < records.length) this.prepareSearch();
          this.keepSoon();
        },
        (error: unknown) => {
          if (this.loading !== loading) return;
          this.loading = null;
          this.ahead = null;
          this.readSoFar = null;
          this.failure = error;
          this.changed();
          throw error;
        },
      );
    this.loading = loading;
    return loading;
  }

  /** Forgets what was loaded and reads the register again. */
  reload(): Promise<void> {
    this.byId = null;
    this.loading = null;
    this.orders.clear();
    return this.ensure();
  }

  /**
   * While the register loads, the first records of the list for these criteria in the list's
   * order, when they were read ahead; null otherwise (and once the register is loaded).
   */
  preview(criteria: ListCriteria): readonly StoredRecord[] | null {
    const ahead = this.ahead;
    return !this.byId && ahead && isWholeList(criteria) && ahead.key === orderKey(criteria)
      ? ahead.rows
      : null;
  }

  /**
   * The key figures of the whole register (no search, no filter) as `keyFigures` computes them,
   * or null when they are not kept (then they are computed from the list).
   */
  wholeFigures(): number[] | null {
    return this.byId ? (this.figures?.values() ?? null) : null;
  }

  /**
   * While a long first read goes on: how far it is, as a whole percentage of the register's kept
   * size; null otherwise.
   */
  get readPercent(): number | null {
    const size = this.ahead?.size ?? this.keptSize;
    if (this.byId || this.readSoFar === null || !size) return null;
    return Math.min(99, Math.floor((100 * this.readSoFar) / size));
  }

  private keptSize: number | undefined;

  /**
   * The whole records of these list entries, in their order, as they are stored now (made plain);
   * a record deleted meanwhile is left out.
   */
  async whole(records: readonly StoredRecord[]): Promise<StoredRecord[]> {
    if (!this.wholeRecords) return [...records];
    const found = await this.wholeRecords(records.map((r) => String(r.id)));
    return found.filter((r): r is StoredRecord => r !== undefined).map(plainRecord);
  }

  /** While a first screen is shown: the register's size as the store keeps it, when it does. */
  get expectedSize(): number | undefined {
    return this.byId ? undefined : this.ahead?.size;
  }

  /** Reads the first screen for the criteria; never fails (the whole read follows anyway). */
  private async readAhead(criteria: ListCriteria, read: number): Promise<void> {
    if (!this.leading || !isWholeList(criteria)) return;
    try {
      const leading = this.leading;
      const [rows, size] = await Promise.all([
        // The screen kept at the last write if nothing was written since, else the sort index.
        (leading.kept?.(criteria) ?? Promise.resolve(null))
          .catch(() => null)
          .then((kept) => kept ?? leading.rows(criteria, FIRST_SCREEN)),
        leading.size().catch(() => undefined),
      ]);
      this.keptSize = size;
      if (read !== this.aheadRead || this.byId || !rows) return;
      const shown = rows
        .filter((r) => this.belongs(r))
        .map(plainRecord)
        .sort(recordOrder(this.module, criteria));
      if (shown.length === 0) return;
      this.ahead = { key: orderKey(criteria), rows: shown, size };
      this.changed();
    } catch {
      // The whole register is read next; its own failure is the one reported.
    }
  }

  get failed(): boolean {
    return this.failure !== null;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Applies committed writes; changes of other stores are ignored. */
  apply(changes: readonly RecordChange[]): void {
    const mine = changes.filter((c) => c.table === this.module.table);
    if (mine.length === 0) return;
    if (mine.some((c) => c.reset === true)) {
      if (this.byId || this.loading) {
        void this.reload().catch(() => this.changed());
        this.changed();
      }
      return;
    }
    if (this.loading) {
      this.pending.push(...mine);
      // What was read ahead may no longer be the first screen: the loaded register will say.
      this.aheadRead++;
      if (this.ahead) {
        this.ahead = null;
        this.changed();
      }
      return;
    }
    if (!this.byId) return;
    this.merge(mine);
    this.changed();
    this.keepSoon();
  }

  /**
   * Keeps the first screen of the default order for the next start, a moment after the last
   * change (a burst of writes keeps it once).
   */
  private keepSoon(): void {
    const keep = this.leading?.keep;
    if (!keep) return;
    if (this.keepTimer !== undefined) clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => {
      this.keepTimer = undefined;
      const criteria = { triColonne: this.module.triDefaut.colonne, triSens: this.module.triDefaut.sens };
      const key = orderKey(criteria);
      keep(criteria, () => {
        const list = this.byId ? this.orders.get(key) : undefined;
        return list ? list.slice(0, FIRST_SCREEN).map((r) => String(r.id)) : null;
      }).catch(() => undefined);
    }, KEEP_DELAY);
  }

  /** The records in the list's order for this sort (kept, and updated by later changes). */
  ordered(criteria: SortCriteria): readonly StoredRecord[] {
    if (!this.byId) return [];
    const key = orderKey(criteria);
    let list = this.orders.get(key);
    if (list) {
      // Most recently used last: the oldest order is the one dropped.
      this.orders.delete(key);
    } else {
      const started = performance.now();
      list = inRecordOrder(this.module, [...this.byId.values()], criteria);
      markStep(`registre-tri|${this.module.table}`, started);
    }
    this.orders.set(key, list);
    while (this.orders.size > KEPT_ORDERS) {
      const oldest = this.orders.keys().next().value as string;
      this.orders.delete(oldest);
    }
    return list;
  }

  /**
   * The records shown for these criteria. The last list shown is kept: a screen coming back with
   * the same criteria reuses it, and a search that only grows (a keystroke) filters the records the
   * shorter search kept rather than the whole register.
   */
  shownFor(criteria: ListCriteria): readonly StoredRecord[] {
    if (!this.byId) return [];
    const sorted = this.ordered(criteria);
    const { recherche, filtreStatut } = criteria;
    const last = this.lastShown;
    let displayed: readonly StoredRecord[];
    if (last && last.sorted === sorted && last.filtreStatut === filtreStatut) {
      if (last.recherche === recherche) displayed = last.displayed;
      else if (normaliseSearch(recherche).includes(normaliseSearch(last.recherche)))
        displayed = filterRecords(last.displayed, criteria);
      else displayed = filterRecords(sorted, criteria);
    } else {
      displayed = filterRecords(sorted, criteria);
    }
    this.lastShown = { sorted, recherche, filtreStatut, displayed };
    return displayed;
  }

  private merge(changes: readonly RecordChange[]): void {
    const byId = this.byId;
    if (!byId) return;
    const touched = new Set<string>();
    const added = new Map<string, StoredRecord>();
    // What the sorted orders hold now for each touched record, before this change.
    const previous: StoredRecord[] = [];
    const touch = (id: string) => {
      if (touched.has(id)) return;
      touched.add(id);
      const held = byId.get(id);
      if (held) previous.push(held);
    };
    for (const change of changes) {
      for (const id of change.deleted) {
        touch(id);
        added.delete(id);
        this.figures?.remove(byId.get(id));
        byId.delete(id);
      }
      for (const value of change.put) {
        const id = String(value.id);
        touch(id);
        this.figures?.remove(byId.get(id));
        if (this.belongs(value)) {
          const record = plainRecord(value as StoredRecord);
          byId.set(id, record);
          added.set(id, record);
          this.figures?.add(record);
        } else {
          byId.delete(id);
          added.delete(id);
        }
      }
    }
    if (this.figures && !this.figures.exact) this.figures = null;
    for (const [key, list] of this.orders) {
      const order = recordOrder(this.module, parseOrderKey(key));
      const entering = [...added.values()].sort(order);
      const moved = touched.size <= FEW_CHANGES ? moveFew(list, previous, entering, order) : null;
      if (moved) this.orders.set(key, moved);
      else {
        const kept = list.filter((r) => !touched.has(String(r.id)));
        this.orders.set(key, mergeSorted(kept, entering, order));
      }
    }
  }

  private changed(): void {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }

  /** Prepares search texts in slices, so that the first search after a load does not pay for them. */
  private prepareSearch(): void {
    const records = [...(this.byId?.values() ?? [])];
    let at = 0;
    const step = () => {
      const end = Math.min(records.length, at + SEARCH_SLICE);
      for (; at < end; at++) recordSearchText(records[at] as RecordValues);
      if (at < records.length) setTimeout(step, 0);
    };
    setTimeout(step, 0);
  }
}

function orderKey(criteria: SortCriteria): string {
  return JSON.stringify([criteria.triColonne, criteria.triSens]);
}

function parseOrderKey(key: string): SortCriteria {
  const [triColonne, triSens] = JSON.parse(key) as [string | null, 'asc' | 'desc'];
  return { triColonne, triSens };
}

/** Writes of up to this many records move them in the sorted lists one by one. */
const FEW_CHANGES = 64;
