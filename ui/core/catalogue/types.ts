/**
 * Shapes of the static catalogue: module, field, key-figure and document definitions.
 * The catalogue is compiled in; nothing edits these objects at run time.
 */

/** The field-type vocabulary: how a value is entered, validated, stored and shown. */
export type FieldType =
  'texte' | 'date' | 'select' | 'statut' | 'entier' | 'montant' | 'decimal' | 'calcule' | 'textarea';

/** Plain field-value object: a record, or the values a form or a mutation carries. */
export type RecordValues = Record<string, unknown>;

/** Share of a wide-screen form row a field takes, from a compact number up to the whole row. */
export type WidthProfile = 'pleine_largeur' | 'compact' | 'modere' | 'genereux' | 'etendu';

/** Where a value sits across a table cell. */
export type HorizontalAlign = 'left' | 'center' | 'right';

/** Generator of a new record's initial value. */
export type AutoValue = { genre: 'date' } | { genre: 'code'; prefixe: string };

export interface FieldDefinition {
  readonly cle: string;
  readonly libelle: string;
  readonly type: FieldType;
  readonly obligatoire?: boolean;
  /** A short text: it may share a phone row, and takes a moderate share of a wide one. */
  readonly court?: boolean;
  readonly auto?: AutoValue;
  /** Label for forms, lists and documents when the one shortened from `libelle` would not do. */
  readonly libelleCourt?: string;
  /** Width on a wide-screen form, where the one the type gives does not fit (names, titles). */
  readonly largeur?: WidthProfile;
  /** Alignment in table columns, where the one the type gives does not fit (codes, computed money). */
  readonly alignement?: HorizontalAlign;
  /** A computed or numeric value that is money: shown, sorted and totalled as an amount. */
  readonly monnaie?: boolean;
  /** Takes a whole phone row, however short it is. */
  readonly ligneEntiereMobile?: boolean;
  /** The value may be a phone number: its entry shows a sample one. */
  readonly telephone?: boolean;
  /** Allowed values of "select" and "statut" fields; the first is the default of a new record. */
  readonly options?: readonly string[];
  /** Formula of a "calcule" field over the record's current values. */
  readonly calcule?: (valeurs: RecordValues) => number;
}

export interface KeyFigure {
  readonly libelle: string;
  readonly estMontant?: boolean;
  readonly formule: (records: readonly RecordValues[]) => number;
  /**
   * When given, the figure is the sum of this over the records, so that a list can keep it from
   * the records a write adds and removes instead of going over all of them again.
   */
  readonly parFiche?: (record: RecordValues) => number;
}

export interface DocumentDefinition {
  readonly id: string;
  readonly nom: string;
  readonly format: 'A4';
  readonly signable: boolean;
}

export interface DefaultSort {
  readonly colonne: string;
  readonly sens: 'asc' | 'desc';
}

export interface ModuleDefinition {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt: string;
  readonly icone: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly FieldDefinition[];
  /** Six field keys; the first is the record's reference, the first four are store indexes. */
  readonly colonnes: readonly [string, string, string, string, string, string];
  readonly triDefaut: DefaultSort;
  readonly indicateurs: readonly KeyFigure[];
  readonly documents: readonly DocumentDefinition[];
  readonly exemples: readonly RecordValues[];
}

export interface AppIdentity {
  readonly nom: string;
  readonly finalite: string;
  readonly identifiantPaquet: string;
  readonly version: string;
  readonly codeCourt: string;
}
