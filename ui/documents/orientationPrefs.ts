/**
 * Orientation of each document kind, the choice kept on the device, and the A4 page geometry of
 * each orientation.
 */
import { defaultStorage, isObject, readPrefs, writePrefs, type PrefsStorage } from './devicePrefs';

export type Orientation = 'portrait' | 'landscape';
export type DocumentKind = 'fiche' | 'liste' | 'vierge' | 'contrat';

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

export const ORIENTATION_KEY = 'talvek-doc-orientation-v1';

export const ORIENTATIONS: readonly Orientation[] = ['portrait', 'landscape'];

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

export function isOrientation(value: unknown): value is Orientation {
  return value === 'portrait' || value === 'landscape';
}

/** The five orientations; anything missing or invalid takes its default. */
export function readOrientations(storage: PrefsStorage | undefined = defaultStorage()): OrientationPrefs {
  const stored = readPrefs(ORIENTATION_KEY, storage);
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
  writePrefs(ORIENTATION_KEY, prefs, storage);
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
