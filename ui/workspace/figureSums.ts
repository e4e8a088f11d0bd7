import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';

/**
 * Sums of the register's key figures over its real records and over all of them, moved by the
 * records each write adds and removes. Only whole numbers are kept this way, where a sum is exact
 * whatever the order of additions and subtractions; a figure with any other value is recomputed
 * from the list instead.
 */
export class FigureSums {
  exact = true;
  private constructor(
    private readonly parts: readonly ((record: RecordValues) => number)[],
    private readonly real: number[],
    private readonly all: number[],
    private realCount = 0,
  ) {}

  static over(module: ModuleDefinition, records: Iterable<StoredRecord>): FigureSums | null {
    const parts = module.indicateurs.map((figure) => figure.parFiche);
    if (!parts.every((part) => part !== undefined)) return null;
    const sums = new FigureSums(
      parts as ((record: RecordValues) => number)[],
      parts.map(() => 0),
      parts.map(() => 0),
    );
    for (const record of records) sums.add(record);
    return sums.exact ? sums : null;
  }

  add(record: StoredRecord | undefined): void {
    this.move(record, 1);
  }

  remove(record: StoredRecord | undefined): void {
    this.move(record, -1);
  }

  values(): number[] {
    // As `keyFigures`: over the real records when there are any, else over the examples.
    return [...(this.realCount > 0 ? this.real : this.all)];
  }

  private move(record: StoredRecord | undefined, sign: 1 | -1): void {
    if (!record || !this.exact) return;
    const real = record.est_exemple !== true;
    if (real) this.realCount += sign;
    this.parts.forEach((part, i) => {
      const value = part(record);
      const all = (this.all[i] as number) + sign * value;
      const ofReal = (this.real[i] as number) + (real ? sign * value : 0);
      if (!Number.isSafeInteger(value) || !Number.isSafeInteger(all) || !Number.isSafeInteger(ofReal))
        this.exact = false;
      this.all[i] = all;
      this.real[i] = ofReal;
    });
  }
}
