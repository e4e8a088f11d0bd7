/** What the conflict sheet shows: its heading, the module's name and the rows of the comparison. */
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import type { Conflict } from '../core/store/syncCompare';

/** Envelope fields: they differ on every write and say nothing a person can compare. */
const HIDDEN = new Set([
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
]);

export interface ComparisonRow {
  key: string;
  label: string;
  local: string;
  distant: string;
  differs: boolean;
}

export function conflictHeading(waiting: number): string {
  return `Conflit de synchronisation (${waiting} restant${waiting > 1 ? 's' : ''})`;
}

/** The module's name, or the store name when no module has that table. */
export function moduleName(table: string): string {
  return CATALOGUE.find((m) => m.table === table)?.nom ?? table;
}

/** A record's version as shown: 1 when it has none. */
export function conflictVersion(record: RecordValues): number {
  const v = Number(record.version_enregistrement);
  return Number.isFinite(v) &&
    record.version_enregistrement !== undefined &&
    record.version_enregistrement !== null
    ? v
    : 1;
}

function shown(value: unknown): string {
  if (value === undefined || value === null) return '—';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/**
 * One row per business field: the local record's fields, then those only the distant one has,
 * each with the field's label and both values as text; a row whose texts differ is marked.
 */
export function comparisonRows(conflict: Conflict): ComparisonRow[] {
  const fields = CATALOGUE.find((m) => m.table === conflict.table)?.champs ?? [];
  const keys = [...Object.keys(conflict.local)];
  for (const key of Object.keys(conflict.distant)) if (!Object.hasOwn(conflict.local, key)) keys.push(key);
  return keys
    .filter((key) => !HIDDEN.has(key))
    .map((key) => {
      const local = shown(conflict.local[key]);
      const distant = shown(conflict.distant[key]);
      return {
        key,
        label: fields.find((f) => f.cle === key)?.libelle ?? key,
        local,
        distant,
        differs: local !== distant,
      };
    });
}
