/**
 * Per module, the alignment profile of its list table: a density for the whole table and the
 * alignment or padding someone chose for a column or a single cell, kept on the device. A cell
 * nobody styled falls back to its column, then to the table's defaults.
 */
import type { HorizontalAlign } from '../core/catalogue/types';
import { defaultHorizontal, type ColumnField } from './columnAlignment';
import { defaultStorage, isObject, readPrefs, writePrefs, type PrefsStorage } from './devicePrefs';

export type Density = 'compact' | 'normal' | 'confort';
export type { HorizontalAlign };
export type VerticalAlign = 'top' | 'middle' | 'bottom';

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

export const ALIGNMENT_KEY = 'talvek-table-align-v1';
/** Row id standing for the header row in cell keys. */
export const HEADER_ROW = '__header__';

export const DENSITIES: readonly Density[] = ['compact', 'normal', 'confort'];
export const HORIZONTAL: readonly HorizontalAlign[] = ['left', 'center', 'right'];
export const VERTICAL: readonly VerticalAlign[] = ['top', 'middle', 'bottom'];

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

export function isDensity(value: unknown): value is Density {
  return DENSITIES.includes(value as Density);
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
  const stored = readPrefs(ALIGNMENT_KEY, storage);
  return isObject(stored) && moduleId in stored ? sanitiseProfile(stored[moduleId]) : defaultProfile();
}

/** Stores the sanitised profile under the module's id; other modules' entries stay as they are. */
export function saveProfile(
  moduleId: string,
  profile: unknown,
  storage: PrefsStorage | undefined = defaultStorage(),
): AlignmentProfile {
  const clean = sanitiseProfile(profile);
  const stored = readPrefs(ALIGNMENT_KEY, storage);
  const all = isObject(stored) ? { ...stored } : {};
  all[moduleId] = clean;
  writePrefs(ALIGNMENT_KEY, all, storage);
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
