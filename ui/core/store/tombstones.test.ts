import { describe, expect, it } from 'vitest';
import { ACTIVITIES, PROJECTS, storedRecord, tombstone, tombstones } from '../../test/records';
import { openTestStore } from '../../test/store';
import { putEntry } from './entries';
import { readJournal } from './journal';
import { putRaw, readAll, upsert } from './records';
import { applyTombstones, mergeTombstones, readTombstones, setTombstones } from './tombstones';

describe('setTombstones', () => {
  it.each([
    ['appends a new pair', [tombstone(PROJECTS, 'a')], [tombstone(PROJECTS, 'b')], ['a', 'b']],
    [
      'replaces a known pair in place',
      [tombstone(PROJECTS, 'a'), tombstone(PROJECTS, 'b')],
      [tombstone(PROJECTS, 'a', { deleted_by: 'moi' })],
      ['a:moi', 'b'],
    ],
    ['tells tables apart', [tombstone(PROJECTS, 'a')], [tombstone(ACTIVITIES, 'a')], ['a', 'a']],
    [
      'keeps the last of a pair given twice',
      [],
      [tombstone(PROJECTS, 'a'), tombstone(PROJECTS, 'a', { deleted_by: 'moi' })],
      ['a:moi'],
    ],
  ])('%s', (_, list, received, expected) => {
    const next = setTombstones(list, received).map((t) => (t.deleted_by === 'moi' ? `${t.id}:moi` : t.id));
    expect(next).toEqual(expected);
  });

  it('keeps the last 2000 entries', () => {
    const next = setTombstones(tombstones(PROJECTS, 1999), [
      tombstone(ACTIVITIES, 'x'),
      tombstone(ACTIVITIES, 'y'),
    ]);
    expect(next).toHaveLength(2000);
    expect([next[0]?.id, next[1999]?.id]).toEqual(['t2', 'y']);
  });
});

describe('reading and merging tombstones', () => {
  it.each([
    ['missing', undefined],
    ['not a list', { table: PROJECTS }],
    ['a text', 'corrompu'],
  ])('reads a %s entry as an empty list', async (_, valeur) => {
    const { store } = await openTestStore();
    if (valeur !== undefined) await putEntry(store, 'meta', 'tombstones_sync', valeur);
    expect(await readTombstones(store)).toEqual([]);
  });

  it('stores received tombstones as received, whatever their table, and skips what names no record', async () => {
    const { store } = await openTestStore();
    const odd = { ...tombstone('comptes', 'c1'), appareil: 'tablette' };
    const merged = await mergeTombstones(store, [
      odd,
      null,
      'x',
      { table: PROJECTS },
      tombstone(PROJECTS, 'a'),
    ]);
    expect(merged).toEqual([odd, tombstone(PROJECTS, 'a')]);
    expect(await readTombstones(store)).toEqual(merged);
  });
});

describe('applyTombstones', () => {
  it('deletes the named records, training ones included, merges the list and journals the count', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('a'), storedRecord('b'), storedRecord('garde')]);
    await upsert(store, ACTIVITIES, { id: 'f1' }, 'awa', true);
    const received = [
      tombstone(PROJECTS, 'a'),
      tombstone(PROJECTS, 'b'),
      tombstone(PROJECTS, 'absent'),
      tombstone(ACTIVITIES, 'f1'),
      tombstone(PROJECTS, ''),
      tombstone('comptes', 'c1'),
    ];
    expect(await applyTombstones(store, received, 'awa')).toBe(3);
    expect((await readAll(store, PROJECTS)).map((r) => r.id)).toEqual(['garde']);
    expect(await readAll(store, ACTIVITIES)).toEqual([]);
    expect(await readTombstones(store)).toEqual(received);
    expect((await readJournal(store))[0]).toMatchObject({
      utilisateur: 'awa',
      action: 'SYNC_TOMBSTONES',
      cible: 'sync_locale',
      details: 'nb=3',
    });
  });

  it('wins over a record changed after the deletion', async () => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('a', { modifie_le: '2027-01-01T00:00:00.000Z' })]);
    expect(await applyTombstones(store, [tombstone(PROJECTS, 'a')], 'awa')).toBe(1);
  });

  it('stores a list that deletes nothing without a journal entry', async () => {
    const { store } = await openTestStore();
    expect(await applyTombstones(store, [tombstone('comptes', 'c1')], 'awa')).toBe(0);
    expect(await readTombstones(store)).toHaveLength(1);
    expect(await readJournal(store)).toEqual([]);
  });

  it.each([
    ['an empty list', []],
    ['no list', { table: PROJECTS, id: 'a' }],
  ])('does nothing for %s', async (_, received) => {
    const { store } = await openTestStore();
    await putRaw(store, PROJECTS, [storedRecord('a')]);
    expect(await applyTombstones(store, received, 'awa')).toBe(0);
    expect(await readAll(store, PROJECTS)).toHaveLength(1);
    expect(await readJournal(store)).toEqual([]);
  });
});
