/**
 * Adaptive layout of the record form. On wide screens every field gets a width profile and a
 * weight, fields are packed into rows of at most four, lone short fields are merged back, and each
 * row's weights become whole percentages. On phones fields take the whole row, half or a third.
 */
import type { FieldDefinition, WidthProfile } from '../core/catalogue/types';
import type { FieldPresentation } from '../core/labels';

export interface WeightedField {
  cle: string;
  profil: WidthProfile;
  poids: number;
}

export interface PlacedField extends WeightedField {
  pourcentage: number;
  ligne: number;
}

/** The weight of each width profile: its share of a hundred-wide row. */
const WEIGHTS: Readonly<Record<WidthProfile, number>> = {
  pleine_largeur: 100,
  compact: 10,
  modere: 20,
  genereux: 30,
  etendu: 40,
};

/** The width a field's type gives it when the catalogue declares none. */
function typeWidth(field: FieldDefinition): WidthProfile {
  switch (field.type) {
    case 'textarea':
      return 'pleine_largeur';
    case 'entier':
    case 'decimal':
      return 'compact';
    case 'select': {
      const longest = Math.max(0, ...(field.options ?? []).map((o) => o.length));
      return longest > 24 ? 'genereux' : 'modere';
    }
    case 'texte':
      return field.court ? 'modere' : 'genereux';
    default:
      return 'modere';
  }
}

/** Width profile and base weight of one field: its declared width, else its type's. */
export function fieldWeight(field: FieldDefinition): WeightedField {
  const profil = field.largeur ?? typeWidth(field);
  return { cle: field.cle, profil, poids: WEIGHTS[profil] };
}

const ROW_LIMIT = 100;
const MAX_PER_ROW = 4;
const MERGE_LIMIT = 115;

function sum(row: readonly WeightedField[]): number {
  return row.reduce((total, f) => total + f.poids, 0);
}

/** Rows of fields: greedy packing, then the merge pass for rows left with one short field. */
export function packRows(fields: readonly WeightedField[]): WeightedField[][] {
  const rows: WeightedField[][] = [];
  let current: WeightedField[] = [];
  for (const field of fields) {
    if (field.poids >= ROW_LIMIT) {
      if (current.length) rows.push(current);
      rows.push([field]);
      current = [];
      continue;
    }
    if (current.length && (sum(current) + field.poids > ROW_LIMIT || current.length >= MAX_PER_ROW)) {
      rows.push(current);
      current = [];
    }
    current.push(field);
  }
  if (current.length) rows.push(current);

  for (let i = 1; i < rows.length; i++) {
    const row = rows[i] as WeightedField[];
    const previous = rows[i - 1] as WeightedField[];
    const lone = row[0];
    if (row.length !== 1 || !lone || lone.poids > 30 || (previous[0]?.poids ?? 0) >= ROW_LIMIT) continue;
    if (previous.length < MAX_PER_ROW && sum(previous) + lone.poids <= MERGE_LIMIT) {
      previous.push(lone);
      rows.splice(i, 1);
      i--;
    } else if (previous.length >= 2) {
      row.unshift(previous.pop() as WeightedField);
    }
  }
  return rows;
}

/** Whole percentages of one row that add up to 100, none below 10. */
export function rowPercentages(weights: readonly number[]): number[] {
  if (weights.length === 1) return [100];
  const total = weights.reduce((a, b) => a + b, 0);
  if (total === 100) return [...weights];
  const exact = weights.map((w) => (w * 100) / total);
  const result = exact.map((x) => Math.max(10, Math.floor(x)));
  let current = result.reduce((a, b) => a + b, 0);
  if (current < 100) {
    const order = weights
      .map((w, i) => ({ i, fraction: (exact[i] as number) - Math.floor(exact[i] as number), w }))
      .sort((a, b) => b.fraction - a.fraction || b.w - a.w || a.i - b.i);
    for (let k = 0; current < 100; k = (k + 1) % order.length) {
      result[(order[k] as { i: number }).i]! += 1;
      current++;
    }
  } else if (current > 100) {
    for (let pass = 0; pass < 4 && current > 100; pass++) {
      const order = result.map((p, i) => ({ p, i })).sort((a, b) => b.p - a.p || a.i - b.i);
      for (const { i } of order) {
        if (current <= 100) break;
        if ((result[i] as number) > 10) {
          result[i]! -= 1;
          current--;
        }
      }
    }
  }
  return result;
}

/** The wide-screen layout of a module's fields, in field order. */
export function wideLayout(fields: readonly FieldDefinition[]): PlacedField[] {
  const rows = packRows(fields.map(fieldWeight));
  return rows.flatMap((row, ligne) => {
    const percentages = rowPercentages(row.map((f) => f.poids));
    return row.map((f, i) => ({ ...f, pourcentage: percentages[i] as number, ligne }));
  });
}

export type PhoneWidth = 'pleine' | 'demi' | 'tiers';

function thirdsGroup(fields: readonly FieldDefinition[]): boolean {
  return fields.every((f) => f.type === (fields[0] as FieldDefinition).type);
}

/** Phone widths of the fields, keyed by `cle`: pairs of half rows, triples of thirds, else full. */
export function phoneLayout(
  fields: readonly FieldDefinition[],
  presentations: Readonly<
    Record<string, Pick<FieldPresentation, 'compatibleDemiColonne' | 'compatibleTiersColonne'>>
  >,
): Record<string, PhoneWidth> {
  const widths: Record<string, PhoneWidth> = {};
  let pending: string | null = null;
  for (let i = 0; i < fields.length; i++) {
    const field = fields[i] as FieldDefinition;
    const next = fields.slice(i, i + 3);
    if (
      pending === null &&
      next.length === 3 &&
      next.every((f) => presentations[f.cle]?.compatibleTiersColonne) &&
      thirdsGroup(next)
    ) {
      for (const f of next) widths[f.cle] = 'tiers';
      i += 2;
      continue;
    }
    if (presentations[field.cle]?.compatibleDemiColonne) {
      if (pending === null) pending = field.cle;
      else {
        widths[pending] = 'demi';
        widths[field.cle] = 'demi';
        pending = null;
      }
      continue;
    }
    if (pending !== null) widths[pending] = 'pleine';
    pending = null;
    widths[field.cle] = 'pleine';
  }
  if (pending !== null) widths[pending] = 'pleine';
  return widths;
}
