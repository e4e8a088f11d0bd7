/** The alignment a table column gives its values before anyone chooses one. */
import type { FieldDefinition, HorizontalAlign } from '../core/catalogue/types';

/** What a column needs to know of its field to place its text. */
export type ColumnField = Pick<FieldDefinition, 'cle' | 'type' | 'alignement'>;

/**
 * Where a column's text sits when nobody has aligned it: as the field declares, else numbers right,
 * dates and statuses centred, the rest left. A computed field may be a count, a rate or money, so
 * it is left where the catalogue says nothing.
 */
export function defaultHorizontal(field: Pick<FieldDefinition, 'type' | 'alignement'>): HorizontalAlign {
  if (field.alignement) return field.alignement;
  switch (field.type) {
    case 'montant':
    case 'decimal':
    case 'entier':
      return 'right';
    case 'date':
    case 'statut':
      return 'center';
    default:
      return 'left';
  }
}
