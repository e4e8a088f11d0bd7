import { describe, expect, it } from 'vitest';
import { isTrainingRecord, realRecords, recordsOfSpace } from './trainingSpace';

describe('training space', () => {
  const records = [
    { id: 'a', est_formation: true },
    { id: 'b', est_formation: false },
    { id: 'c' },
    // Only the boolean true marks a training record: a text "true" from an import stays real.
    { id: 'd', est_formation: 'true' },
  ];

  it('keeps training records out of the real space and only them in the training space', () => {
    expect(realRecords(records).map((r) => r.id)).toEqual(['b', 'c', 'd']);
    expect(recordsOfSpace(records, true).map((r) => r.id)).toEqual(['a']);
    expect(isTrainingRecord(undefined)).toBe(false);
  });
});
