/**
 * The narrow list of phones: at most three summary columns chosen from the module's six, short
 * headings, alignment by kind and the totals of the amount columns.
 */
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { isAmountField } from '../core/values';

function fieldOf(module: ModuleDefinition, key: string): FieldDefinition | undefined {
  return module.champs.find((f) => f.cle === key);
}

function isAmountColumn(module: ModuleDefinition, key: string): boolean {
  const field = fieldOf(module, key);
  return field !== undefined && isAmountField(field);
}

/**
 * The reference first, then other columns, keeping room for the first amount after the reference
 * and for the status, which always comes last.
 */
export function summaryColumns(module: ModuleDefinition): string[] {
  const [first, ...rest] = module.colonnes;
  const status = module.colonnes.find((key) => fieldOf(module, key)?.type === 'statut');
  const amount = rest.find((key) => isAmountColumn(module, key));
  const target = status ? 2 : 3;
  const taken = [first];
  for (const key of rest) {
    if (taken.length >= target) break;
    if (key !== status && key !== amount && !taken.includes(key)) taken.push(key);
  }
  if (amount && !taken.includes(amount)) {
    if (taken.length < target) taken.push(amount);
    else if (taken.length >= 2) taken[taken.length - 1] = amount;
  }
  if (status && !taken.includes(status)) taken.push(status);
  return taken;
}

const SHORT_HEADERS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['Véhicule', ['immatriculation']],
  ['Réf.', ['numéro', 'n°', 'référence', 'réf.']],
  ['Cat.', ['catégorie']],
  ['Conducteur', ['conducteur']],
  ['Date', ['date']],
  ['Versé', ['montant réellement versé', 'versé']],
  ['Attendu', ['montant attendu', 'attendu']],
  ['Arriéré', ['reste à verser']],
  ['Solde', ['solde']],
  ['Coût', ['coût']],
  ['Montant', ['montant', 'total']],
  ['Prix', ['prix', 'valeur']],
];

/** Heading of a summary column, from the field's label without its parenthesised parts. */
export function shortHeader(field: Pick<FieldDefinition, 'libelle' | 'type'>): string {
  if (field.type === 'statut') return 'Statut';
  const label = field.libelle
    .replace(/\([^)]*\)/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  const lower = label.toLowerCase();
  for (const [header, starts] of SHORT_HEADERS) {
    if (starts.some((start) => lower.startsWith(start))) return header;
    if (header === 'Arriéré' && lower.includes('arriér')) return header;
  }
  if (label.length <= 12) return label;
  const first = label.split(/\s+/)[0] ?? '';
  return first.length >= 3 && first.length <= 12 ? first : label;
}

export type CellAlign = 'left' | 'center' | 'right';

/** Numbers to the right, dates and statuses centred, text to the left. */
export function phoneAlign(field: Pick<FieldDefinition, 'cle' | 'type'>): CellAlign {
  if (field.type === 'entier' || field.type === 'decimal' || isAmountField(field)) return 'right';
  return field.type === 'statut' || field.type === 'date' ? 'center' : 'left';
}

/** Sum of each amount column over the displayed records, rounded to cents; null for other columns. */
export function columnTotals(
  module: ModuleDefinition,
  columns: readonly string[],
  displayed: readonly RecordValues[],
): (number | null)[] {
  return columns.map((key) => {
    if (!isAmountColumn(module, key)) return null;
    let sum = 0;
    for (const record of displayed) {
      const raw = record[key];
      const n = raw === undefined || raw === null || raw === '' ? 0 : Number(raw);
      if (Number.isFinite(n)) sum += n;
    }
    return Math.round(sum * 100) / 100;
  });
}
