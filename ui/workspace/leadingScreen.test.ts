import { afterEach, describe, expect, it, vi } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { readLeadingRecords } from '../core/store/leadingRecords';
import { countModuleRecords } from '../core/store/counts';
import { readFirstScreen } from '../core/store/keptFirstScreens';
import { putRaw, readAll, upsert, type StoredRecord } from '../core/store/records';
import { openTestStore } from '../test/store';
import { ALL_STATUSES, leadingValueOrder, recordOrder, type ListCriteria } from './listView';
import { Register } from './register';
import { storeRegister } from './storeRegister';

const projects = moduleById('module1');
const BY_START: ListCriteria = {
  recherche: '',
  filtreStatut: ALL_STATUSES,
  triColonne: 'date_demarrage',
  triSens: 'desc',
};

/** Records with a start date per entry (undefined: no date), some sharing their modification time. */
function records(
  dates: (unknown | undefined)[],
  training: (i: number) => boolean = () => false,
): StoredRecord[] {
  return dates.map((date, i) => {
    const record: StoredRecord = {
      id: `p-${String(i).padStart(3, '0')}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: '2026-01-01T00:00:00.000Z',
      modifie_le: `2026-01-0${(i % 3) + 1}T00:00:00.000Z`,
      est_exemple: false,
      est_formation: training(i),
      intitule_projet: `Projet ${i}`,
    };
    if (date !== undefined) (record as RecordValues).date_demarrage = date;
    return record;
  });
}

async function leading(
  stored: StoredRecord[],
  limit: number,
  maxValues = 100,
  training = false,
  maxRead = 100,
  maxMs = 60_000,
) {
  const { store } = await openTestStore();
  await putRaw(store, projects.table, stored);
  const compare = leadingValueOrder(projects, BY_START);
  if (!compare) throw new Error('order not served by an index');
  const rows = await readLeadingRecords(store, {
    table: projects.table,
    index: 'date_demarrage',
    compare,
    wanted: (r) => (r.est_formation === true) === training,
    limit,
    maxValues,
    maxRead,
    maxMs,
  });
  const order = recordOrder(projects, BY_START);
  const all = (await readAll(store, projects.table))
    .filter((r) => (r.est_formation === true) === training)
    .sort(order);
  return { rows: rows?.sort(order) ?? null, all, store };
}

const ids = (list: readonly StoredRecord[] | null) => list?.map((r) => r.id) ?? null;

describe('the first screen of a list read through its sort column', () => {
  it.each([
    [
      'dates across years, months and days',
      ['03/02/2025', '15/11/2024', '01/12/2025', '03/02/2025', '31/01/2026', '01/01/2026'],
      3,
    ],
    [
      'many records on the leading date',
      ['10/10/2026', '10/10/2026', '10/10/2026', '10/10/2026', '09/10/2026'],
      2,
    ],
    ['a text that is not a date sorts as its text', ['bientôt', '02/02/2024', '', '01/03/2024'], 2],
    ['records without a date come last', [undefined, '05/05/2020', undefined, '06/06/2021'], 3],
    ['fewer records than the screen', ['01/01/2020', '02/02/2020'], 10],
    ['numbers beside texts', [20240101, '01/01/2024', '31/12/2023'], 2],
  ])('%s: the list order of the whole store begins with them', async (_label, dates, limit) => {
    const { rows, all } = await leading(records(dates), limit);
    expect(rows).not.toBeNull();
    const shown = rows as StoredRecord[];
    expect(shown.length).toBeGreaterThanOrEqual(
      Math.min(limit, all.filter((r) => r.date_demarrage !== undefined).length),
    );
    expect(ids(shown)).toEqual(ids(all.slice(0, shown.length)));
  });

  it('leaves out the records of the other space', async () => {
    const stored = records(['01/01/2026', '02/01/2026', '03/01/2026', '04/01/2026'], (i) => i % 2 === 1);
    const real = await leading(stored, 1);
    expect(ids(real.rows)).toEqual(['p-002']);
    const training = await leading(stored, 1, 100, true);
    expect(ids(training.rows)).toEqual(['p-003']);
  });

  it('answers null when the column has too many distinct values, too few wanted records or no index', async () => {
    expect((await leading(records(['01/01/2026', '02/01/2026', '03/01/2026']), 1, 2)).rows).toBeNull();
    // One training record among real ones: found only after reading more than allowed.
    const mostlyReal = records(['01/01/2026', '02/01/2026', '03/01/2026', '04/01/2026'], (i) => i === 0);
    expect((await leading(mostlyReal, 1, 100, true, 2)).rows).toBeNull();
    expect(ids((await leading(mostlyReal, 1, 100, true, 4)).rows)).toEqual(['p-000']);
    // An index walked slower than its time allows.
    expect((await leading(mostlyReal, 1, 100, false, 100, -1)).rows).toBeNull();
    const { store } = await openTestStore();
    const rows = await readLeadingRecords(store, {
      table: projects.table,
      index: 'lieu_execution',
      compare: () => 0,
      wanted: () => true,
      limit: 5,
      maxValues: 10,
      maxRead: 10,
      maxMs: 60_000,
    });
    expect(rows).toBeNull();
  });

  it.each<[Partial<ListCriteria>, boolean]>([
    [{ triColonne: 'date_demarrage', triSens: 'desc' }, true],
    [{ triColonne: 'intitule_projet', triSens: 'desc' }, true],
    [{ triColonne: 'date_demarrage', triSens: 'asc' }, false],
    [{ triColonne: 'enveloppe_accordee', triSens: 'desc' }, false],
    [{ triColonne: null, triSens: 'desc' }, false],
  ])('is used for the order %j: %s', (criteria, served) => {
    expect(leadingValueOrder(projects, { ...BY_START, ...criteria }) !== null).toBe(served);
  });
});

describe('a register opening on its first screen', () => {
  async function opened() {
    const { store } = await openTestStore();
    await putRaw(
      store,
      projects.table,
      records(
        Array.from(
          { length: 150 },
          (_, i) => `${String((i % 28) + 1).padStart(2, '0')}/0${(i % 9) + 1}/2025`,
        ),
      ),
    );
    return store;
  }

  // The walk for the first screen gives up after a quarter of a second in the application; here it
  // has all the time a loaded machine needs, so the test sees the first screen on every run.
  const UNHURRIED_MS = 60_000;

  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows the first screen in the list order, then the whole register', async () => {
    const store = await opened();
    const register = storeRegister(store, projects, false, UNHURRIED_MS);
    const seen: (readonly StoredRecord[] | null)[] = [];
    register.subscribe(() => {
      if (!register.loaded) seen.push(register.preview(BY_START));
    });
    await register.ensure(BY_START);
    const whole = register.ordered(BY_START);
    expect(whole).toHaveLength(150);
    const first = seen.find((rows) => rows !== null) ?? null;
    expect(first?.length).toBeGreaterThanOrEqual(60);
    expect(ids(first)).toEqual(ids(whole.slice(0, first?.length ?? 0)));
    expect(register.preview(BY_START)).toBeNull();
    // A search or a filter has no first screen of its own: it waits for the register.
    expect(register.preview({ ...BY_START, recherche: 'x' })).toBeNull();
  });

  it('keeps its first screen for the next start a moment after its last change', async () => {
    const store = await opened();
    await countModuleRecords(store);
    const register = storeRegister(store, projects, false, UNHURRIED_MS);
    await register.ensure(BY_START);
    register.ordered(BY_START);
    // Only the register's timers are the test's: the fake store schedules its work on its own.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await upsert(store, projects.table, { id: 'p-new', date_demarrage: '01/01/2099' }, 'test');
    expect(register.ordered(BY_START)[0]?.id).toBe('p-new');
    const slot = `${projects.table}|reel|date_demarrage|desc`;
    await vi.advanceTimersByTimeAsync(1499);
    expect(await readFirstScreen(store, projects.table, slot)).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    // The keeping write started when its timer ran; the read below queues behind it.
    const kept = await readFirstScreen(store, projects.table, slot);
    expect(ids(kept)).toEqual(ids(register.ordered(BY_START).slice(0, 60)));
    expect(kept?.[0]?.id).toBe('p-new');
  });

  it('withdraws the first screen when a write lands during the load', async () => {
    const stored = records(['01/01/2025', '02/01/2025', '03/01/2025']);
    let finish: (all: StoredRecord[]) => void = () => undefined;
    const register = new Register(
      projects,
      () => new Promise<StoredRecord[]>((resolve) => (finish = resolve)),
      true,
      () => true,
      { rows: () => Promise.resolve(stored.slice(2)), size: () => Promise.resolve(3) },
    );
    const loading = register.ensure(BY_START);
    await new Promise((r) => setTimeout(r, 0));
    expect(ids(register.preview(BY_START))).toEqual(['p-002']);
    expect(register.expectedSize).toBe(3);
    const later = { ...stored[0], id: 'p-new', date_demarrage: '01/01/2099' } as StoredRecord;
    register.apply([{ table: projects.table, put: [later], deleted: [] }]);
    expect(register.preview(BY_START)).toBeNull();
    expect(register.expectedSize).toBeUndefined();
    finish(stored);
    await loading;
    expect(ids(register.ordered(BY_START))).toEqual(['p-new', 'p-002', 'p-001', 'p-000']);
  });
});
