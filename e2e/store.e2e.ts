import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { StoreHarness } from './harness/store-harness';
import { openHarnessPage, type HarnessPage } from './support/site';

const PROJECTS = 'projets_conventions_ong';

let harness: HarnessPage;

beforeAll(async () => {
  harness = await openHarnessPage('e2e/harness/store-harness.ts', 'storeHarnessReady');
});

afterAll(async () => {
  await harness?.close();
});

/** Runs one harness call inside the page. */
function call<K extends keyof StoreHarness>(
  name: K,
  ...args: Parameters<StoreHarness[K]>
): Promise<Awaited<ReturnType<StoreHarness[K]>>> {
  return harness.page.evaluate(
    ([fn, fnArgs]) => {
      const target = (globalThis as unknown as { storeHarness: Record<string, (...a: unknown[]) => unknown> })
        .storeHarness;
      return target[fn as string]?.(...(fnArgs as unknown[]));
    },
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<StoreHarness[K]>>>;
}

// One scenario, step by step: the records and journal written in one step are the ones the next
// step reloads.
describe.sequential('scenario: the local store in Chromium, opened, written, altered, reloaded', () => {
  it('opens the application database with all its stores', async () => {
    const opened = await call('open');
    expect(opened).toMatchObject({ name: 'talvek_com_talvek_ombrel', version: 1 });
    expect(opened.stores).toHaveLength(10);
  });

  it('writes, deletes and keeps an intact chain, then finds an entry altered in the raw store', async () => {
    const values = {
      code_projet: 'PRO-2026-0001',
      intitule_projet: 'Forage de Ngabé',
      statut: 'En exécution',
    };
    const a = await call('upsert', PROJECTS, { ...values, id: 'a' }, 'proprietaire');
    await call('upsert', PROJECTS, { ...values, id: 'b' }, 'proprietaire');
    await call('upsert', PROJECTS, { ...values, id: 'c' }, 'proprietaire');
    const replay = await call('upsert', PROJECTS, { ...values, id: 'a', op_uuid: a.op_uuid }, 'collab_wifi');
    expect(replay).toEqual(a);
    const updated = await call('upsert', PROJECTS, { id: 'a', statut: 'Tranche 1 reçue' }, 'proprietaire');
    expect(updated.version_enregistrement).toBe(2);
    expect(await call('bulkDelete', PROJECTS, ['b', 'c'], 'proprietaire')).toBe(2);

    expect((await call('readAll', PROJECTS)).map((r) => r.id)).toEqual(['a']);
    expect((await call('readTombstones')).map((t) => t.id)).toEqual(['b', 'c']);
    expect((await call('readJournal')).map((e) => e.action)).toEqual([
      'SUPPRESSION_GROUPEE',
      'MODIFICATION',
      'CREATION',
      'CREATION',
      'CREATION',
    ]);
    expect(await call('verifyJournal')).toEqual({ intact: true, total: 5 });

    await call('alterJournalEntry', 2, { details: 'version=9' });
    expect(await call('verifyJournal')).toEqual({ intact: false, total: 5, anomalieIndex: 2 });
  });

  it('keeps the data across a reload of the page', async () => {
    await harness.page.reload();
    await harness.page.waitForFunction(
      () => (globalThis as Record<string, unknown>).storeHarnessReady === true,
    );
    expect((await call('readAll', PROJECTS)).map((r) => r.id)).toEqual(['a']);
    expect(await call('verifyJournal')).toEqual({ intact: false, total: 5, anomalieIndex: 2 });
  });
});
