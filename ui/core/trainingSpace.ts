/**
 * Records written in training mode (`est_formation` true) live beside the real ones in the same
 * stores. They belong to the training space only: real lists, counts, documents, sync packages
 * and network snapshots must leave them out. Every such place asks this one predicate.
 */

/** True for a record of the training space; a missing flag counts as a real record. */
export function isTrainingRecord(record: unknown): boolean {
  return (
    typeof record === 'object' &&
    record !== null &&
    (record as { est_formation?: unknown }).est_formation === true
  );
}

/** The records of one space: the training records when `training`, else the real ones. */
export function recordsOfSpace<T extends { est_formation?: unknown }>(
  records: readonly T[],
  training: boolean,
): T[] {
  return records.filter((record) => isTrainingRecord(record) === training);
}

/** The real records only, as every list, count, document and exchange outside training sees them. */
export function realRecords<T extends { est_formation?: unknown }>(records: readonly T[]): T[] {
  return recordsOfSpace(records, false);
}
