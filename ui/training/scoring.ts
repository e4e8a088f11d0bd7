/**
 * Marking an evaluation and keeping the learner's best result. A result only ever improves: a
 * weaker attempt never lowers the mark, never clears the dates of success and issue, and the
 * certificate reference stays the one given at the first evaluation.
 */
import { APPLICATION } from '../core/catalogue/application';
import { today } from '../core/dates';
import type { Question } from './questionBank';

export const PASS_MARK = 14;
export const POINTS_PER_QUESTION = 4;
export const QUESTION_COUNT = 5;

/** What is kept of one module for one learner. */
export interface ModuleResult {
  note?: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference?: string;
}

/** A record of the `formation` table, written whole. */
export interface TrainingRecord {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: 'reussi' | 'en_cours';
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

export type Answers = Readonly<Record<string, number | undefined>>;

export type Grading = { complet: false } | { complet: true; bonnes: number; note: number };

/** Right answers and mark, or incomplete when a question has no answer. */
export function grade(questions: readonly Question[], answers: Answers): Grading {
  if (questions.some((q) => answers[q.id] === undefined)) return { complet: false };
  const bonnes = questions.filter((q) => answers[q.id] === q.bonne).length;
  return { complet: true, bonnes, note: bonnes * POINTS_PER_QUESTION };
}

export function isPassed(note: number | undefined): boolean {
  return typeof note === 'number' && note >= PASS_MARK;
}

function lastFourDigits(now: Date): string {
  return String(now.getTime()).slice(-4);
}

/** A module certificate's reference, fixed at the module's first evaluation. */
export function newCertificateReference(moduleId: string, now: Date): string {
  return `CERT-${APPLICATION.codeCourt}-${moduleId.toUpperCase()}-${lastFourDigits(now)}`;
}

/** A diploma's reference: a new one at every opening. */
export function newDiplomaReference(now: Date): string {
  return `DIPL-${APPLICATION.codeCourt}-${lastFourDigits(now)}`;
}

export function recordId(learner: string, moduleId: string): string {
  return `${learner}::${moduleId}`;
}

/** The record to write after an attempt marked `note`, given the stored result `previous`. */
export function nextRecord(
  learner: string,
  moduleId: string,
  previous: ModuleResult | undefined,
  note: number,
  now: Date,
): TrainingRecord {
  const best = Math.max(previous?.note ?? 0, note);
  const passed = isPassed(best);
  const day = today(now);
  const record: TrainingRecord = {
    id: recordId(learner, moduleId),
    apprenant_id: learner,
    module_id: moduleId,
    etat: passed ? 'reussi' : 'en_cours',
    note: best,
    reference: previous?.reference ?? newCertificateReference(moduleId, now),
  };
  const reussite = previous?.date_reussite ?? (passed ? day : undefined);
  const delivrance = previous?.date_delivrance ?? (passed ? day : undefined);
  if (reussite !== undefined) record.date_reussite = reussite;
  if (delivrance !== undefined) record.date_delivrance = delivrance;
  return record;
}

/** The message after an attempt; it judges this attempt's mark, not the best one. */
export function attemptMessage(moduleName: string, grading: { bonnes: number; note: number }): string {
  const { bonnes, note } = grading;
  if (isPassed(note)) {
    return `Évaluation réussie pour « ${moduleName} » : ${note}/20 (${bonnes}/5 bonnes réponses). Certificat et corrigé officiels débloqués !`;
  }
  return `Note obtenue : ${note}/20 (${bonnes}/5). Le seuil requis est de ${PASS_MARK}/20 — relisez le sujet ou le guide et réessayez.`;
}

export const INCOMPLETE_MESSAGE = "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/**
 * The learner's results per module id, read from the raw `formation` records: only records of
 * this learner with a text module id count, and only well-typed values are taken.
 */
export function learnerResults(rows: readonly unknown[], learner: string): Map<string, ModuleResult> {
  const results = new Map<string, ModuleResult>();
  for (const row of rows) {
    if (typeof row !== 'object' || row === null) continue;
    const r = row as Record<string, unknown>;
    if (String(r.apprenant_id) !== learner || typeof r.module_id !== 'string') continue;
    const result: ModuleResult = {};
    if (typeof r.note === 'number' && Number.isFinite(r.note)) result.note = r.note;
    const reussite = text(r.date_reussite);
    const delivrance = text(r.date_delivrance);
    const reference = text(r.reference);
    if (reussite !== undefined) result.date_reussite = reussite;
    if (delivrance !== undefined) result.date_delivrance = delivrance;
    if (reference !== undefined) result.reference = reference;
    results.set(r.module_id, result);
  }
  return results;
}

/** True when every given module has a stored result at the pass mark. */
export function allPassed(moduleIds: readonly string[], results: ReadonlyMap<string, ModuleResult>): boolean {
  return moduleIds.length > 0 && moduleIds.every((id) => isPassed(results.get(id)?.note));
}
