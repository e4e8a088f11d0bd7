/**
 * A publication of changes: after the server has taken a whole snapshot, the main device sends it
 * only the records written or deleted since the last publication it took, and the parts of the
 * head (identity, accounts, invitations, deletion list) that differ from what it holds. The server
 * applies them to its tables (`maj_changements_wifi`), which then equal what a whole snapshot
 * would have given.
 */

/** The small parts of a snapshot, as JSON texts; tombstones by (`table`, `id`). */
export interface HeadTexts {
  structure: string;
  comptes: string;
  invitations: string;
  tombstones: ReadonlyMap<string, string>;
}

/** What the server holds as far as this device knows: the head of the last publication it took. */
export interface ServerCopy extends HeadTexts {
  /** The builder's epoch when it was built: a later epoch knows nothing of this copy. */
  epoch: number;
  /** Every change up to this generation is in it. */
  generation: number;
}

export interface Publication {
  /** true: a whole snapshot (`maj_snapshot_wifi`); false: changes (`maj_changements_wifi`). */
  whole: boolean;
  text: string;
  /**
   * With changes: a `maj_snapshot_wifi` text replacing the server's deletion list, sent after
   * them, when entries left the list otherwise than by their record being written again (the
   * oldest ones dropped past the cap): a change can only add to it.
   */
  tombstones?: string;
  /** Records the text carries (written or deleted), for tests and the bench. */
  records: number;
  copy: ServerCopy;
}

const pairKey = (table: unknown, id: unknown): string => `${String(table)}\u0000${String(id)}`;

/** The deletion list by (`table`, `id`), in its order, each entry as JSON text. */
export function tombstoneTexts(list: readonly unknown[]): Map<string, string> {
  const texts = new Map<string, string>();
  for (const t of list) {
    const { table, id } = (typeof t === 'object' && t !== null ? t : {}) as Record<string, unknown>;
    texts.set(pairKey(table, id), JSON.stringify(t));
  }
  return texts;
}

/**
 * Beyond this many changed records, and more than half of the register, the whole snapshot costs
 * no more to send and less for the server to take (a restore or a large import above all).
 */
export const MANY_CHANGES = 1000;

export function tooManyChanges(
  changed: ReadonlyMap<string, ReadonlyMap<string, number>>,
  kept: number,
): boolean {
  let count = 0;
  for (const ids of changed.values()) count += ids.size;
  return count > MANY_CHANGES && count * 2 > kept;
}

export interface ChangeInput {
  /** Per module store: record id → the record's JSON text, as the store holds it now. */
  tables: ReadonlyMap<string, ReadonlyMap<string, string>>;
  /** Per module store: ids changed since `copy`. */
  changed: ReadonlyMap<string, ReadonlyMap<string, number>>;
  head: HeadTexts;
  copy: ServerCopy;
  /** The server's accounts and invitations were replaced by a team publication since `copy`. */
  team: boolean;
}

/** The text for `maj_changements_wifi`, and the deletion list whole when entries left it. */
export function changesText(input: ChangeInput, at: { epoch: number; generation: number }): Publication {
  const { tables, changed, head, copy } = input;
  const written: string[] = [];
  const deleted: string[] = [];
  // The deletion entry of every record named goes again: the server drops the entry of a record
  // written again, as the store's own writes do, where a raw write (a sync package) keeps it
  // here; and a collaborator's deletion left the server's own entry where this device wrote its.
  const kept = new Set<string>();
  const rewritten = new Set<string>();
  let records = 0;
  for (const [table, ids] of changed) {
    const texts = tables.get(table);
    if (!texts || ids.size === 0) continue;
    const put: string[] = [];
    const gone: string[] = [];
    for (const id of ids.keys()) {
      const key = pairKey(table, id);
      const text = texts.get(id);
      if (text === undefined) {
        gone.push(JSON.stringify(id));
      } else {
        put.push(text);
        rewritten.add(key);
      }
      const tombstone = head.tombstones.get(key);
      if (tombstone !== undefined) kept.add(tombstone);
    }
    records += ids.size;
    const name = JSON.stringify(table);
    if (put.length > 0) written.push(`${name}:[${put.join(',')}]`);
    if (gone.length > 0) deleted.push(`${name}:[${gone.join(',')}]`);
  }
  const members: string[] = [];
  if (written.length > 0) members.push(`"changements":{${written.join(',')}}`);
  if (deleted.length > 0) members.push(`"suppressions":{${deleted.join(',')}}`);

  let left = false;
  for (const key of copy.tombstones.keys()) if (!head.tombstones.has(key) && !rewritten.has(key)) left = true;
  for (const [key, text] of head.tombstones) if (copy.tombstones.get(key) !== text) kept.add(text);
  const added = [...kept];
  if (!left && added.length > 0) members.push(`"tombstones":[${added.join(',')}]`);

  if (head.structure !== copy.structure) members.push(`"structure":${head.structure}`);
  if (input.team || head.comptes !== copy.comptes) members.push(`"comptes":${head.comptes}`);
  if (input.team || head.invitations !== copy.invitations) members.push(`"invitations":${head.invitations}`);
  return {
    whole: false,
    text: `{${members.join(',')}}`,
    tombstones: left ? `{"tombstones":[${[...head.tombstones.values()].join(',')}]}` : undefined,
    records,
    copy: { ...head, ...at },
  };
}
