import { describe, expect, it } from 'vitest';
import { fitOneLine, isKeyboardOpen, isPhoneLayout } from './layout';

describe('layout class', () => {
  it.each([
    [{ width: 390, height: 844, coarsePointer: true }, true],
    [{ width: 639, height: 800, coarsePointer: false }, true],
    [{ width: 640, height: 800, coarsePointer: false }, false],
    [{ width: 844, height: 390, coarsePointer: true }, true],
    [{ width: 844, height: 390, coarsePointer: false }, false],
    [{ width: 921, height: 400, coarsePointer: true }, false],
    [{ coarsePointer: true }, false],
  ])('%j is phone: %s', (shape, phone) => {
    expect(isPhoneLayout(shape)).toBe(phone);
  });
});

describe('keyboard detection', () => {
  it.each([
    [
      'text input focused on a phone',
      { width: 390, innerHeight: 800, focused: { tag: 'INPUT', type: 'text' } },
      true,
    ],
    ['input without type', { width: 390, innerHeight: 800, focused: { tag: 'input' } }, true],
    ['selection', { width: 390, innerHeight: 800, focused: { tag: 'SELECT' } }, true],
    ['checkbox', { width: 390, innerHeight: 800, focused: { tag: 'INPUT', type: 'checkbox' } }, false],
    ['range', { width: 390, innerHeight: 800, focused: { tag: 'INPUT', type: 'range' } }, false],
    ['viewport at 70 %', { width: 390, innerHeight: 800, viewportHeight: 560 }, true],
    ['viewport at 80 %', { width: 390, innerHeight: 800, viewportHeight: 640 }, false],
    ['text area on a wide window', { width: 640, innerHeight: 800, focused: { tag: 'TEXTAREA' } }, false],
  ])('%s → %s', (_label, signals, open) => {
    expect(isKeyboardOpen(signals)).toBe(open);
  });
});

describe('title fitting', () => {
  // A text 200 px wide at 20 px with normal spacing, 14 characters.
  const widthAt = ({ sizePx, spacingEm }: { sizePx: number; spacingEm: number }) =>
    (200 * sizePx) / 20 + 14 * spacingEm * sizePx;

  it('keeps the maximum size when the text fits', () => {
    expect(fitOneLine(13.5, 20, (f) => widthAt(f) > 250.5)).toEqual({ sizePx: 20, spacingEm: 0 });
  });

  it('lowers the size first, in 0.4 px steps', () => {
    expect(fitOneLine(13.5, 20, (f) => widthAt(f) > 180.5)).toEqual({ sizePx: 18, spacingEm: 0 });
  });

  it('then tightens the letter spacing, then lowers the size in 0.3 px steps down to the minimum', () => {
    const fit = fitOneLine(10, 16.5, (f) => widthAt(f) > 100.5);
    expect(fit.spacingEm).toBe(-0.04);
    expect(fit.sizePx).toBeGreaterThanOrEqual(10);
    expect(fit.sizePx).toBeLessThan(11.2);
  });

  it('stops at the minimum when the text can never fit', () => {
    expect(fitOneLine(13.5, 20, () => true)).toEqual({ sizePx: 13.5, spacingEm: -0.04 });
  });
});
