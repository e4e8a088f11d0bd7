/**
 * The three documents every module offers: the sheet of one record, the statement of the listed
 * records and the blank paper form; with their file names.
 */
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { today } from '../core/dates';
import { fieldPresentations } from '../core/labels';
import type { Structure } from '../core/structure';
import { displayValue, formatMoney, isAmountField, readNumber } from '../core/values';
import type { DocumentDescription, DocumentPair, ModuleDocumentKind } from './documentDescription';
import { HEADER_ROW, resolveCell, type AlignmentProfile } from './alignmentProfiles';
import { orientationLabel, pageGeometry, type Orientation } from './orientationPrefs';

const LONG_VALUE = 48;

function fieldLabel(field: FieldDefinition, labels: ReturnType<typeof fieldPresentations>): string {
  return labels[field.cle]?.label || field.libelle || field.cle;
}

function isMissing(value: unknown): boolean {
  return value === undefined || value === null;
}

/** The record's value of a column as a reference, or the start of its id when it has none at all. */
function referenceOf(record: RecordValues, cle: string | undefined): string {
  const value = cle === undefined ? undefined : record[cle];
  return isMissing(value) ? String(record.id ?? '').slice(0, 8) : String(value);
}

/** The sheet of one record: every field as a label/value box. */
export function recordSheet(
  module: ModuleDefinition,
  record: RecordValues,
  structure: Structure,
  orientation: Orientation,
  now: Date = new Date(),
): DocumentDescription {
  const labels = fieldPresentations(module.champs, structure.devise);
  const pairesFiche: DocumentPair[] = module.champs.map((field) => {
    const valeur = displayValue(field, record[field.cle], structure.devise);
    return {
      libelle: fieldLabel(field, labels),
      valeur,
      estMontant: isAmountField(field),
      pleineLargeur: field.type === 'textarea' || valeur.length > LONG_VALUE,
    };
  });
  return {
    titre: module.objetCentral,
    sousTitre: `${module.nom} — Document officiel ${orientationLabel(orientation)}`,
    reference: referenceOf(record, module.colonnes[0]),
    dateDocument: today(now),
    structure,
    pairesFiche,
    entetes: [],
    lignes: [],
    signable: true,
    orientation,
  };
}

/** Fields printed as columns of the list statement in an orientation. */
export function listColumns(module: ModuleDefinition, orientation: Orientation): FieldDefinition[] {
  const max = pageGeometry(orientation).maxColonnes;
  const byKey = new Map(module.champs.map((field) => [field.cle, field]));
  const chosen = module.colonnes
    .map((cle) => byKey.get(cle))
    .filter((field): field is FieldDefinition => field !== undefined)
    .slice(0, max);
  if (orientation === 'landscape') {
    for (const field of module.champs) {
      if (chosen.length >= max) break;
      if (field.type !== 'textarea' && !chosen.includes(field)) chosen.push(field);
    }
  }
  return chosen;
}

/** The statement of the records as listed (already searched, filtered and sorted). */
export function listStatement(
  module: ModuleDefinition,
  records: readonly RecordValues[],
  structure: Structure,
  orientation: Orientation,
  profile: AlignmentProfile,
  now: Date = new Date(),
  titre = `État — ${module.nom}`,
): DocumentDescription {
  const columns = listColumns(module, orientation);
  const labels = fieldPresentations(module.champs, structure.devise);
  const alignementsEntetes = columns.map((field) => resolveCell(profile, HEADER_ROW, field));
  const amountColumns = columns.map((field) => isAmountField(field));
  let ligneTotaux: string[] | undefined;
  if (records.length > 0 && amountColumns.some(Boolean)) {
    ligneTotaux = columns.map((field, col) => {
      if (!amountColumns[col]) return '';
      const sum = records.reduce((total, record) => {
        const n = readNumber(record[field.cle]);
        return total + (Number.isNaN(n) ? 0 : n);
      }, 0);
      return formatMoney(sum, structure.devise);
    });
    ligneTotaux[0] = `TOTAL (${records.length})`;
  }
  const only = records.length === 1 ? records[0] : undefined;
  return {
    titre,
    ...(only ? { reference: referenceOf(only, columns[0]?.cle) } : {}),
    dateDocument: today(now),
    structure,
    entetes: columns.map((field) => fieldLabel(field, labels)),
    lignes: records.map((record) =>
      columns.map((field) => displayValue(field, record[field.cle], structure.devise)),
    ),
    ...(ligneTotaux ? { ligneTotaux } : {}),
    alignements: alignementsEntetes.map((style) => style.h),
    alignementsEntetes,
    alignementsCellules: records.map((record) =>
      columns.map((field) => resolveCell(profile, String(record.id ?? ''), field)),
    ),
    densiteTableau: profile.densiteGlobale,
    signable: true,
    orientation,
  };
}

/** The paper form with numbered empty rows, to be carried into the application later. */
export function blankForm(
  module: ModuleDefinition,
  structure: Structure,
  orientation: Orientation,
  now: Date = new Date(),
): DocumentDescription {
  const fields = module.champs
    .filter((field) => field.type !== 'calcule')
    .slice(0, pageGeometry(orientation).maxChampsVierge);
  const rows = orientation === 'landscape' ? 10 : 12;
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
    dateDocument: today(now),
    structure,
    entetes: ['Repère', ...fields.map((field) => field.libelle), 'Reporté', 'Réf. app'],
    lignes: Array.from({ length: rows }, (_, i) => [String(i + 1), ...fields.map(() => ''), '[ ]', '']),
    densiteTableau: 'normal',
    signable: false,
    orientation,
  };
}

/**
 * File name of a module document: saved from the screen with a millisecond time stamp, shared
 * without one.
 */
export function moduleDocumentFileName(
  kind: ModuleDocumentKind,
  moduleId: string,
  orientation: Orientation,
  timestamp?: number,
): string {
  const prefix = kind === 'vierge' ? `fiche-vierge-${moduleId}` : moduleId;
  return timestamp === undefined
    ? `${prefix}-${orientation}.pdf`
    : `${prefix}-${orientation}-${timestamp}.pdf`;
}
