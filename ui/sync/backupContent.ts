/**
 * The backup's content before it is sealed: identity, export instant and one array of records per
 * module table, in catalogue order, and the name of the file it is saved under.
 */
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { Structure } from '../core/structure';
import type { BackupContent } from './backupFile';

/** The backup content: application, instant, identity, then each module's records in catalogue order. */
export function backupContent(
  structure: Structure,
  records: Readonly<Record<string, readonly unknown[]>>,
  now: Date,
): BackupContent {
  const content: BackupContent = {
    application: APPLICATION.identifiantPaquet,
    exporte_le: now.toISOString(),
    structure,
  };
  for (const m of CATALOGUE) content[m.table] = records[m.table] ?? [];
  return content;
}

/** The file name: "ong-sauvegarde-" + milliseconds since 1970 + ".talvek.json". */
export function backupFileName(now: Date): string {
  return `${APPLICATION.codeCourt.toLowerCase()}-sauvegarde-${now.getTime()}.talvek.json`;
}

/** UTF-8 text gathered in blocks, joined once at the end: no doubling copies of a growing buffer. */
class Utf8Blocks {
  private readonly blocks: Uint8Array[] = [];
  private block = new Uint8Array(0);
  private at = 0;
  private size = 0;
  private readonly encoder = new TextEncoder();

  add(text: string): void {
    let rest = text;
    for (;;) {
      const { read, written } = this.encoder.encodeInto(rest, this.block.subarray(this.at));
      this.at += written;
      this.size += written;
      if (read === rest.length) return;
      rest = rest.slice(read);
      this.blocks.push(this.block.subarray(0, this.at));
      this.block = new Uint8Array(Math.max(1 << 20, rest.length * 3));
      this.at = 0;
    }
  }

  join(): Uint8Array {
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const block of [...this.blocks, this.block.subarray(0, this.at)]) {
      out.set(block, at);
      at += block.length;
    }
    return out;
  }
}

/** Records turned into JSON text between two pauses. */
const RECORD_BATCH = 2000;

/**
 * The content's compact JSON as UTF-8, exactly `JSON.stringify(backupContent(...))`, written one
 * module at a time: only one module's records are held at once, never the whole register, and
 * the JSON is never one text of the register's size.
 */
export async function backupContentBytes(
  structure: Structure,
  readModule: (table: string) => Promise<readonly unknown[]>,
  now: Date,
  pause?: () => Promise<void>,
): Promise<Uint8Array> {
  const out = new Utf8Blocks();
  out.add(
    `{"application":${JSON.stringify(APPLICATION.identifiantPaquet)},"exporte_le":${JSON.stringify(
      now.toISOString(),
    )},"structure":${JSON.stringify(structure)}`,
  );
  for (const m of CATALOGUE) {
    // Held for this module only: the next iteration lets them go.
    const records = await readModule(m.table);
    out.add(`,${JSON.stringify(m.table)}:[`);
    for (let from = 0; from < records.length; from += RECORD_BATCH) {
      const batch = records.slice(from, from + RECORD_BATCH).map((r) => JSON.stringify(r) ?? 'null');
      out.add((from > 0 ? ',' : '') + batch.join(','));
      if (pause) await pause();
    }
    out.add(']');
  }
  out.add('}');
  return out.join();
}
