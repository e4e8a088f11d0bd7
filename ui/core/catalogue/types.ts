/**
 * Shapes of the static catalogue: module, field, key-figure and document definitions.
 * The catalogue is compiled in; nothing edits these objects at run time.
 */

/** The field-type vocabulary: how a value is entered, validated, stored and shown. */
export type FieldType =
  'texte' | 'date' | 'select' | 'statut' | 'entier' | 'montant' | 'decimal' | 'calcule' | 'textarea';

/** Plain field-value object: a record, or the values a form or a mutation carries. */
export type RecordValues = Record<string, unknown>;

/** Generator of a new record's initial value. */
export type AutoValue = { genre: 'date' } | { genre: 'code'; prefixe: string };

export interface FieldDefinition {
  readonly cle: string;
  readonly libelle: string;
  readonly type: FieldType;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  readonly auto?: AutoValue;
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
