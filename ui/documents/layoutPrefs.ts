/**
 * Document layout preferences kept on the device: the orientation of each document kind and, per
 * module, the alignment profile of its list table. Both live in local storage, never in the store,
 * so backups, sync packages and snapshots do not carry them. Reads never fail (defaults stand in
 * for anything missing or malformed) and writes that the storage refuses are dropped silently.
 */
import type { FieldDefinition, HorizontalAlign } from '../core/catalogue/types';
import { deviceStorage, readJsonKey, writeJsonKey, type KeyValueStorage } from '../core/storage';

export type Orientation = 'portrait' | 'landscape';
export type DocumentKind = 'fiche' | 'liste' | 'vierge' | 'contrat';
export type Density = 'compact' | 'normal' | 'confort';
export type { HorizontalAlign };
export type VerticalAlign = 'top' | 'middle' | 'bottom';

export interface OrientationPrefs {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  derniere: Orientation;
}

export interface PageGeometry {
  largeurPt: number;
  hauteurPt: number;
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

export interface CellStyle {
  h?: HorizontalAlign;
  v?: VerticalAlign;
  pad?: Density;
}

export interface ResolvedCellStyle {
  h: HorizontalAlign;
  v: VerticalAlign;
  pad: Density;
}

export interface AlignmentProfile {
  densiteGlobale: Density;
  colonnes: Record<string, CellStyle>;
  cellules: Record<string, CellStyle>;
}

/** The part of local storage these preferences use; tests pass an in-memory one. */
export type PrefsStorage = KeyValueStorage;

export const ORIENTATION_KEY = 'talvek-doc-orientation-v1';
export const ALIGNMENT_KEY = 'talvek-table-align-v1';
/** Row id standing for the header row in cell keys. */
export const HEADER_ROW = '__header__';

export const ORIENTATIONS: readonly Orientation[] = ['portrait', 'landscape'];
export const DENSITIES: readonly Density[] = ['compact', 'normal', 'confort'];
export const HORIZONTAL: readonly HorizontalAlign[] = ['left', 'center', 'right'];
export const VERTICAL: readonly VerticalAlign[] = ['top', 'middle', 'bottom'];

export const DEFAULT_ORIENTATIONS: Readonly<OrientationPrefs> = {
  fiche: 'portrait',
  liste: 'landscape',
  vierge: 'landscape',
  contrat: 'portrait',
  derniere: 'portrait',
};

const ORIENTATION_LABELS: Record<Orientation, { long: string; court: string }> = {
  portrait: { long: 'Portrait (A4 vertical)', court: 'Portrait' },
  landscape: { long: 'Paysage (A4 horizontal)', court: 'Paysage' },
};

const GEOMETRY: Record<Orientation, PageGeometry> = {
  portrait: {
    largeurPt: 595.28,
    hauteurPt: 841.89,
    largeurUtilePt: 539,
    margePt: 28,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  },
  landscape: {
    largeurPt: 841.89,
    hauteurPt: 595.28,
    largeurUtilePt: 786,
    margePt: 28,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  },
};

/** Padding of a density on screen and on the print page ("vertical horizontal"). */
export const DENSITY_PADDING_CSS: Readonly<Record<Density, string>> = {
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
};

/** PDF table padding of a density, in points. */
export const DENSITY_PADDING_PDF: Readonly<Record<Density, { horizontal: number; vertical: number }>> = {
  compact: { horizontal: 3.5, vertical: 3 },
  normal: { horizontal: 5, vertical: 4.8 },
  confort: { horizontal: 7.5, vertical: 7.2 },
};

const defaultStorage = deviceStorage;

function readJson(key: string, storage: PrefsStorage | undefined): unknown {
  return readJsonKey(storage, key);
}

function writeJson(key: string, value: unknown, storage: PrefsStorage | undefined): void {
  // A full or refusing storage loses the preference; the running screen keeps its choice.
  writeJsonKey(storage, key, value);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isOrientation(value: unknown): value is Orientation {
  return value === 'portrait' || value === 'landscape';
}

export function isDensity(value: unknown): value is Density {
  return DENSITIES.includes(value as Density);
}

/** The five orientations; anything missing or invalid takes its default. */
export function readOrientations(storage: PrefsStorage | undefined = defaultStorage()): OrientationPrefs {
  const stored = readJson(ORIENTATION_KEY, storage);
  const result = { ...DEFAULT_ORIENTATIONS };
  if (!isObject(stored)) return result;
  for (const kind of Object.keys(result) as (keyof OrientationPrefs)[]) {
    const value = stored[kind];
    if (isOrientation(value)) result[kind] = value;
  }
  return result;
}

/** The orientation of one document kind. */
export function readOrientation(
  kind: keyof OrientationPrefs,
  storage: PrefsStorage | undefined = defaultStorage(),
): Orientation {
  return readOrientations(storage)[kind];
}

/** Sets one kind (and the most recent choice) and writes the whole record back. */
export function setOrientation(
  kind: DocumentKind,
  orientation: Orientation,
  storage: PrefsStorage | undefined = defaultStorage(),
): OrientationPrefs {
  const prefs = { ...readOrientations(storage), [kind]: orientation, derniere: orientation };
  writeJson(ORIENTATION_KEY, prefs, storage);
  return prefs;
}

/** Forgets every stored orientation. */
export function resetOrientations(storage: PrefsStorage | undefined = defaultStorage()): OrientationPrefs {
  try {
    storage?.removeItem(ORIENTATION_KEY);
  } catch {
    // Nothing to undo: the defaults are returned either way.
  }
  return { ...DEFAULT_ORIENTATIONS };
}

/** Landscape for wide tables (lists and blank forms), portrait for everything else. */
export function recommendedOrientation(kind: string): Orientation {
  return kind === 'liste' || kind === 'vierge' ? 'landscape' : 'portrait';
}

export function orientationLabel(orientation: Orientation, short = false): string {
  const labels = ORIENTATION_LABELS[orientation];
  return short ? labels.court : labels.long;
}

export function pageGeometry(orientation: Orientation): PageGeometry {
  return { ...GEOMETRY[orientation] };
}

export function defaultProfile(): AlignmentProfile {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

function sanitiseStyle(value: unknown): CellStyle | undefined {
  if (!isObject(value)) return undefined;
  const style: CellStyle = {};
  if (HORIZONTAL.includes(value.h as HorizontalAlign)) style.h = value.h as HorizontalAlign;
  if (VERTICAL.includes(value.v as VerticalAlign)) style.v = value.v as VerticalAlign;
  if (isDensity(value.pad)) style.pad = value.pad;
  return Object.keys(style).length > 0 ? style : undefined;
}

function sanitiseStyles(value: unknown): Record<string, CellStyle> {
  const result: Record<string, CellStyle> = {};
  if (!isObject(value)) return result;
  for (const [key, raw] of Object.entries(value)) {
    const style = sanitiseStyle(raw);
    if (style) result[key] = style;
  }
  return result;
}

/** Keeps only allowed values; a style left empty disappears, a non-object becomes the default. */
export function sanitiseProfile(value: unknown): AlignmentProfile {
  if (!isObject(value)) return defaultProfile();
  return {
    densiteGlobale: isDensity(value.densiteGlobale) ? value.densiteGlobale : 'normal',
    colonnes: sanitiseStyles(value.colonnes),
    cellules: sanitiseStyles(value.cellules),
  };
}

/** The stored profile of a module, or the default one. */
export function loadProfile(
  moduleId: string,
  storage: PrefsStorage | undefined = defaultStorage(),
): AlignmentProfile {
  const stored = readJson(ALIGNMENT_KEY, storage);
  return isObject(stored) && moduleId in stored ? sanitiseProfile(stored[moduleId]) : defaultProfile();
}

/** Stores the sanitised profile under the module's id; other modules' entries stay as they are. */
export function saveProfile(
  moduleId: string,
  profile: unknown,
  storage: PrefsStorage | undefined = defaultStorage(),
): AlignmentProfile {
  const clean = sanitiseProfile(profile);
  const stored = readJson(ALIGNMENT_KEY, storage);
  const all = isObject(stored) ? { ...stored } : {};
  all[moduleId] = clean;
  writeJson(ALIGNMENT_KEY, all, storage);
  return clean;
}

/** Saves the default profile for the module (its entry stays, emptied). */
export function resetProfile(
  moduleId: string,
  storage: PrefsStorage | undefined = defaultStorage(),
): AlignmentProfile {
  return saveProfile(moduleId, defaultProfile(), storage);
}

/** Key of one cell: record id (or the header row id), two colons, field key. */
export function cellKey(rowId: string, fieldKey: string): string {
  return `${rowId}::${fieldKey}`;
}

export function setCellStyle(
  profile: AlignmentProfile,
  rowId: string,
  fieldKey: string,
  style: CellStyle,
): AlignmentProfile {
  const key = cellKey(rowId, fieldKey);
  return { ...profile, cellules: { ...profile.cellules, [key]: { ...profile.cellules[key], ...style } } };
}

export function setColumnStyle(
  profile: AlignmentProfile,
  fieldKey: string,
  style: CellStyle,
): AlignmentProfile {
  return {
    ...profile,
    colonnes: { ...profile.colonnes, [fieldKey]: { ...profile.colonnes[fieldKey], ...style } },
  };
}

export function setDensity(profile: AlignmentProfile, density: Density): AlignmentProfile {
  return { ...profile, densiteGlobale: density };
}

/** Customised cells and columns, plus one for a density other than the normal one. */
export function adjustmentCount(profile: AlignmentProfile): number {
  return (
    Object.keys(profile.cellules).length +
    Object.keys(profile.colonnes).length +
    (profile.densiteGlobale === 'normal' ? 0 : 1)
  );
}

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

/** The complete style of a cell: its own members first, then its column's, then the defaults. */
export function resolveCell(profile: AlignmentProfile, rowId: string, field: ColumnField): ResolvedCellStyle {
  const cell = profile.cellules[cellKey(rowId, field.cle)] ?? {};
  const column = profile.colonnes[field.cle] ?? {};
  return {
    h: cell.h ?? column.h ?? defaultHorizontal(field),
    v: cell.v ?? column.v ?? 'middle',
    pad: cell.pad ?? column.pad ?? profile.densiteGlobale ?? 'normal',
  };
}
