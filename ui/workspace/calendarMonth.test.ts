import { describe, expect, it } from 'vitest';
import { clampYear, frenchDate, monthCells } from './calendarMonth';

describe('calendar month', () => {
  it.each([
    [2026, 10, 6, 30],
    [2026, 1, 6, 28],
    [2024, 1, 3, 29],
    [2027, 1, 0, 28],
  ])('%i-%i starts after %i empty cells and has %i days', (year, month, empty, days) => {
    const cells = monthCells(year, month);
    expect(cells.filter((c) => c === null)).toHaveLength(empty);
    expect(cells.at(-1)).toBe(days);
  });

  it('keeps years within the list and writes dates the stored way', () => {
    expect([clampYear(1915), clampYear(2055), clampYear(2000)]).toEqual([1920, 2050, 2000]);
    expect(frenchDate(2026, 0, 5)).toBe('05/01/2026');
  });
});
