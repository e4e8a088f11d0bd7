/**
 * The learner's results in the `formation` table and the counts of training records. Results are
 * per learner and module; an evaluation reads the stored result again just before writing, so a
 * result kept by another window is never lowered by a stale screen.
 */
import type { ModuleDefinition } from '../core/catalogue/types';
import type { LocalStore } from '../core/store/database';
import { putRaw, readAll } from '../core/store/records';
import { isTrainingRecord } from '../core/trainingSpace';
import { questionBank } from './questionBank';
import {
  attemptMessage,
  grade,
  INCOMPLETE_MESSAGE,
  learnerResults,
  nextRecord,
  type Answers,
  type ModuleResult,
  type TrainingRecord,
} from './scoring';

export const RESULTS_TABLE = 'formation';

/** The learner's results keyed by module id. */
export async function loadResults(store: LocalStore, learner: string): Promise<Map<string, ModuleResult>> {
  return learnerResults(await readAll<unknown>(store, RESULTS_TABLE), learner);
}

/** Per module id, the number of its training records. */
export async function countTrainingRecords(
  store: LocalStore,
  modules: readonly ModuleDefinition[],
): Promise<Record<string, number>> {
  const counts = await Promise.all(
    modules.map(
      async (m) => [m.id, (await readAll(store, m.table)).filter(isTrainingRecord).length] as const,
    ),
  );
  return Object.fromEntries(counts);
}

export type EvaluationOutcome =
  { ok: false; message: string } | { ok: true; message: string; record: TrainingRecord };

/** Marks the answers and keeps the best result; stores nothing while a question is unanswered. */
export async function submitEvaluation(
  store: LocalStore,
  learner: string,
  module: ModuleDefinition,
  answers: Answers,
  now: Date,
): Promise<EvaluationOutcome> {
  const grading = grade(questionBank(module), answers);
  if (!grading.complet) return { ok: false, message: INCOMPLETE_MESSAGE };
  const previous = (await loadResults(store, learner)).get(module.id);
  const record = nextRecord(learner, module.id, previous, grading.note, now);
  await putRaw(store, RESULTS_TABLE, [record]);
  return { ok: true, message: attemptMessage(module.nom, grading), record };
}
