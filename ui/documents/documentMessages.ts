/**
 * What a screen says after saving or printing a document. Module screens name the orientation;
 * the shell's documents use shorter fallbacks.
 */
import type { SaveOutcome } from './saveFile';
import { orientationLabel, type Orientation } from './orientationPrefs';

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Message of a module screen after saving a PDF (an outcome, or the error that stopped the build). */
export function moduleSaveMessage(
  result: SaveOutcome | { error: unknown },
  orientation: Orientation,
): string {
  const label = orientationLabel(orientation);
  if ('error' in result) return `Erreur export PDF : ${errorText(result.error)}`;
  if (result.message) return `${result.message} (${label})`;
  return result.ok ? `Export PDF terminé (${label}).` : "Échec de l'export PDF.";
}

/** Message of a module screen after printing. */
export function modulePrintMessage(
  result: { ok: boolean; message?: string } | { error: unknown },
  orientation: Orientation,
): string {
  const label = orientationLabel(orientation);
  if ('error' in result) return `Erreur impression : ${errorText(result.error)}`;
  if (result.message) return `${result.message} (${label})`;
  return result.ok ? `Impression prête (${label}).` : 'Impression impossible.';
}

/** Message of a shell document's viewer after an action. */
export function shellDocumentMessage(
  action: 'imprimer' | 'enregistrer' | 'ouvrir',
  message?: string,
): string {
  if (message) return message;
  if (action === 'imprimer') return 'Impression prête.';
  return action === 'ouvrir' ? 'PDF ouvert.' : 'PDF enregistré.';
}
