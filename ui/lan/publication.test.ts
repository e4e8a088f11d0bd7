import { describe, expect, it, vi } from 'vitest';
import { importBackup } from '../core/store/backup';
import { adjustCountsIn } from '../core/store/counts';
import { inTransaction, result } from '../core/store/database';
import { putEntry } from '../core/store/entries';
import { clearExamples, loadExamples } from '../core/store/examples';
import { bulkDelete, putRaw, upsert, upsertMany } from '../core/store/records';
import { importSyncPackage } from '../core/store/syncPackage';
import { applyTombstones } from '../core/store/tombstones';
import { defaultStructure } from '../core/structure';
import {
  ACTIVITIES,
  activityValues,
  PROJECTS,
  projectValues,
  storedActivity,
  storedRecord,
  tombstone,
} from '../test/records';
import { openTestStore } from '../test/store';
import { comparable, FakeServer, RUNNING, type ServerTables } from './fakeServer';
import { LanControl } from './lanControl';
import { SnapshotBuilder } from './snapshot';

const fallback = () => ({ structure: defaultStructure(), invitations: [] });

/** A main device whose server was started with a whole snapshot. */
async function sharing() {
  const t = await openTestStore();
  const host = new FakeServer();
  const lan = new LanControl(
    {
      store: t.store,
      host,
      bridge: true,
      snapshot: new SnapshotBuilder(t.store, fallback),
      user: () => 'proprietaire',
      onStatus: () => undefined,
      onAccounts: () => undefined,
      onInvitations: () => undefined,
      recount: () => undefined,
    },
    { ...RUNNING, actif: false },
  );
  return { ...t, host, lan };
}

/** What a whole snapshot built now from the store would give the server. */
async function wholeNow(store: Awaited<ReturnType<typeof openTestStore>>['store']): Promise<ServerTables> {
  const builder = new SnapshotBuilder(store, fallback);
  try {
    return comparable(JSON.parse(await builder.build()) as ServerTables);
  } finally {
    builder.dispose();
  }
}

const commands = (host: FakeServer) => host.sent.map((s) => s.command);

describe('publications after the first', () => {
  it('carry only the records changed: a few hundred bytes where the register is half a megabyte', async () => {
    const { store, host, lan } = await sharing();
    await putRaw(
      store,
      PROJECTS,
      Array.from({ length: 1000 }, (_, i) => storedRecord(`p${i}`)),
    );
    await lan.toggle();
    const whole = host.sent[0]!.text.length;
    await upsert(store, PROJECTS, projectValues({ id: 'p7', statut: 'Clôturé' }), 'proprietaire');
    await lan.pullAndPublish();
    await lan.pullAndPublish();
    expect(commands(host)).toEqual(['demarrer_serveur_wifi', 'maj_changements_wifi', 'maj_changements_wifi']);
    const [edit, idle] = host.texts('maj_changements_wifi');
    expect(whole).toBeGreaterThan(400_000);
    expect(edit!.length).toBeLessThan(1000);
    expect(JSON.parse(edit!)).toEqual({
      changements: { [PROJECTS]: [expect.objectContaining({ id: 'p7', statut: 'Clôturé' })] },
    });
    expect(idle).toBe('{}');
    expect(comparable(host.state)).toEqual(await wholeNow(store));
  });

  it('send a write made while a publication is on its way with the next one', async () => {
    const { store, host, lan } = await sharing();
    await lan.toggle();
    await upsert(store, PROJECTS, projectValues({ id: 'a' }), 'proprietaire');
    let release: () => void = () => undefined;
    host.hold = new Promise((resolve) => (release = resolve));
    const running = lan.pullAndPublish();
    await vi.waitFor(() => expect(host.sent).toHaveLength(2));
    await upsert(store, PROJECTS, projectValues({ id: 'a', statut: 'Suspendu' }), 'proprietaire');
    await upsert(store, PROJECTS, projectValues({ id: 'b' }), 'proprietaire');
    release();
    host.hold = undefined;
    await running;
    expect(JSON.parse(host.sent[1]!.text).changements[PROJECTS]).toEqual([
      expect.objectContaining({ id: 'a', statut: 'En exécution' }),
    ]);
    await lan.pullAndPublish();
    expect(JSON.parse(host.sent[2]!.text).changements[PROJECTS].map((r: { id: string }) => r.id)).toEqual([
      'a',
      'b',
    ]);
    expect(comparable(host.state)).toEqual(await wholeNow(store));
  });

  it.each<[string, (store: Awaited<ReturnType<typeof openTestStore>>['store']) => Promise<unknown>]>([
    [
      'a store replaced whole by a restore',
      (store) => importBackup(store, { [PROJECTS]: [] }, 'proprietaire'),
    ],
    [
      'changes to more than half of a large register',
      (store) =>
        upsertMany(
          store,
          PROJECTS,
          Array.from({ length: 1200 }, (_, i) => projectValues({ id: `n${i}` })),
          'proprietaire',
        ),
    ],
    [
      'a write that reached the store without being announced',
      (store) =>
        inTransaction(store, [ACTIVITIES, 'meta'], 'readwrite', async (tx) => {
          await result(tx.objectStore(ACTIVITIES).put(storedActivity('cache')));
          await adjustCountsIn(tx, ACTIVITIES, { fiches: 1 });
        }),
    ],
  ])('are whole again after %s', async (_label, write) => {
    const { store, host, lan } = await sharing();
    await putRaw(
      store,
      PROJECTS,
      Array.from({ length: 1100 }, (_, i) => storedRecord(`p${i}`)),
    );
    await lan.toggle();
    await write(store);
    await lan.pullAndPublish();
    expect(commands(host)).toEqual(['demarrer_serveur_wifi', 'maj_snapshot_wifi']);
    expect(comparable(host.state)).toEqual(await wholeNow(store));
    await lan.pullAndPublish();
    expect(commands(host).at(-1)).toBe('maj_changements_wifi');
  });

  it('replace the deletion list when its oldest entries were dropped, which a change cannot say', async () => {
    const { store, host, lan } = await sharing();
    await applyTombstones(
      store,
      Array.from({ length: 2000 }, (_, i) => tombstone(PROJECTS, `t${i}`)),
      'proprietaire',
    );
    await lan.toggle();
    await bulkDelete(store, PROJECTS, ['nouveau'], 'proprietaire');
    await lan.pullAndPublish();
    expect(commands(host).slice(1)).toEqual(['maj_changements_wifi', 'maj_snapshot_wifi']);
    expect(Object.keys(JSON.parse(host.sent[2]!.text))).toEqual(['tombstones']);
    expect(host.state.tombstones).toHaveLength(2000);
    expect(comparable(host.state)).toEqual(await wholeNow(store));
  });
});

/** A small generator of numbers from a seed, so a failing sequence can be run again. */
function seeded(seed: number): (n: number) => number {
  let s = seed >>> 0;
  return (n) => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (((t ^ (t >>> 14)) >>> 0) % n) as number;
  };
}

describe('the server built from the first snapshot and the changes', () => {
  it.each([1, 2, 3, 4, 5, 6])(
    'equals a whole snapshot after a random run of writes, deletions, pulls and team changes (seed %i)',
    async (seed) => {
      const { store, host, lan } = await sharing();
      const pick = seeded(seed);
      const idOf = () => `f${pick(10)}`;
      const values = (table: string, id: string, step: number) =>
        table === PROJECTS
          ? projectValues({ id, observations: `pas ${step}` })
          : activityValues({ id, observations: `pas ${step}` });
      await putRaw(store, PROJECTS, [storedRecord('f1'), storedRecord('f2')]);
      await lan.toggle();
      let wholeExpected = 1;
      let doubt = false;
      const steps: string[] = [];
      for (let step = 0; step < 120; step++) {
        const table = pick(3) === 0 ? ACTIVITIES : PROJECTS;
        const id = idOf();
        const kind = pick(17);
        steps.push(`${kind}:${table}:${id}`);
        switch (kind) {
          case 0:
          case 1:
            await upsert(store, table, values(table, id, step), 'proprietaire');
            break;
          case 2:
            await upsert(store, table, values(table, id, step), 'proprietaire', true);
            break;
          case 3:
            await bulkDelete(store, table, [id, idOf()], 'proprietaire');
            break;
          case 4:
            await putRaw(store, table, [
              table === PROJECTS
                ? storedRecord(id, { version_enregistrement: 40 + step })
                : storedActivity(id, { version_enregistrement: 40 + step }),
            ]);
            break;
          case 5:
            await importSyncPackage(
              store,
              {
                tables: { [PROJECTS]: [storedRecord(id, { version_enregistrement: 90 + step })] },
                tombstones: [
                  tombstone(table, idOf(), { deleted_at: `2026-11-${10 + pick(9)}T00:00:00.000Z` }),
                ],
              },
              'proprietaire',
            );
            break;
          case 6:
          case 7:
            // A collaborator's change, based on the version the server shows or an older one.
            host.mutate({
              table,
              record: values(table, id, step),
              base_version: pick(3) === 0 ? 0 : 1000,
            });
            break;
          case 8:
            host.mutate({ table, id });
            break;
          case 9: {
            const part = pick(3);
            if (part === 0) await putRaw(store, 'comptes', [{ id: `c${pick(3)}`, actif: pick(2) === 0 }]);
            if (part === 1)
              await putEntry(store, 'meta', 'invitations_equipe', [{ code: String(step), statut: 'active' }]);
            if (part === 2) await putEntry(store, 'parametres', 'structure', { nomOrganisme: `ONG ${step}` });
            break;
          }
          case 10:
            await lan.teamChanged();
            break;
          case 11:
            if (pick(2) === 0) await loadExamples(store, 'proprietaire');
            else await clearExamples(store, 'proprietaire');
            break;
          case 12:
            if (pick(8) === 0) {
              await importBackup(store, { [ACTIVITIES]: [storedActivity(`r${step}`)] }, 'proprietaire');
              doubt = true;
            }
            break;
          case 13: {
            // A publication on its way while the owner writes.
            let release: () => void = () => undefined;
            host.hold = new Promise((resolve) => (release = resolve));
            const sent = host.sent.length;
            const running = lan.pullAndPublish();
            await vi.waitFor(() => expect(host.sent.length).toBeGreaterThan(sent));
            await upsert(store, PROJECTS, values(PROJECTS, id, step), 'proprietaire');
            release();
            host.hold = undefined;
            await running;
            if (doubt) wholeExpected += 1;
            doubt = false;
            break;
          }
          default:
            await lan.pullAndPublish();
            if (doubt) wholeExpected += 1;
            doubt = false;
            // The pull took every collaborator's change: the server holds what this device does.
            expect(comparable(host.state), steps.join(' ')).toEqual(await wholeNow(store));
        }
      }
      await lan.pullAndPublish();
      if (doubt) wholeExpected += 1;
      expect(comparable(host.state), steps.join(' ')).toEqual(await wholeNow(store));
      const wholes = host.sent.filter(
        (s) => s.command !== 'maj_changements_wifi' && s.text.includes('"tables"'),
      );
      expect(wholes).toHaveLength(wholeExpected);
    },
  );
});
