/**
 * Responsive rules of the frame: which layout class holds, when the on-screen keyboard is taken
 * to be up, and how a title is fitted to one line.
 */

import { isPhoneWidth } from '../core/screenSize';

export interface WindowShape {
  width?: number;
  height?: number;
  coarsePointer: boolean;
}

/** Phone layout: at most 639 px wide, or a short coarse-pointer screen (a phone held sideways). */
export function isPhoneLayout({ width = 1024, height = 800, coarsePointer }: WindowShape): boolean {
  return isPhoneWidth(width) || (coarsePointer && height <= 500 && width <= 920);
}

export interface KeyboardSignals {
  width: number;
  innerHeight: number;
  /** Height of the visual viewport, when the platform reports one. */
  viewportHeight?: number;
  /** Tag name and type of the focused element. */
  focused?: { tag: string; type?: string };
}

const NOT_TYPED = new Set(['checkbox', 'radio', 'range', 'file', 'button', 'submit', 'reset', 'color']);

function typesText(focused: KeyboardSignals['focused']): boolean {
  if (!focused) return false;
  const tag = focused.tag.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && !NOT_TYPED.has((focused.type ?? 'text').toLowerCase());
}

/** True on narrow windows when the viewport has shrunk under 78 % or a text field has the focus. */
export function isKeyboardOpen(s: KeyboardSignals): boolean {
  if (!isPhoneWidth(s.width)) return false;
  const shrunk = s.viewportHeight !== undefined && s.viewportHeight < s.innerHeight * 0.78;
  return shrunk || typesText(s.focused);
}

export interface Fit {
  sizePx: number;
  spacingEm: number;
}

/**
 * Fits a one-line title: from the maximum size, lowers the size by 0.4 px down to the larger of the
 * minimum and 11.2 px, then tightens the letter spacing by 0.005 em down to −0.04 em, then lowers
 * the size by 0.3 px down to the minimum; at most 60 steps. `overflow` tells whether the text,
 * drawn at a size and spacing, is wider than its box by more than half a pixel.
 */
export function fitOneLine(minPx: number, maxPx: number, overflow: (fit: Fit) => boolean): Fit {
  const fit: Fit = { sizePx: maxPx, spacingEm: 0 };
  const firstFloor = Math.max(minPx, 11.2);
  for (let step = 0; step < 60 && overflow(fit); step++) {
    if (fit.sizePx > firstFloor) fit.sizePx = Math.max(firstFloor, round(fit.sizePx - 0.4));
    else if (fit.spacingEm > -0.04) fit.spacingEm = Math.max(-0.04, round(fit.spacingEm - 0.005));
    else if (fit.sizePx > minPx) fit.sizePx = Math.max(minPx, round(fit.sizePx - 0.3));
    else break;
  }
  return fit;
}

function round(value: number): number {
  return Math.round(value * 1000) / 1000;
}

/** Applies `fitOneLine` to an element by measuring it; skipped when the element is under 40 px. */
export function fitTitle(element: HTMLElement, minPx: number, maxPx: number): void {
  element.style.whiteSpace = 'nowrap';
  element.style.fontSize = `${maxPx}px`;
  element.style.letterSpacing = 'normal';
  if (element.clientWidth < 40) return;
  const fit = fitOneLine(minPx, maxPx, ({ sizePx, spacingEm }) => {
    element.style.fontSize = `${sizePx}px`;
    element.style.letterSpacing = spacingEm === 0 ? 'normal' : `${spacingEm}em`;
    return element.scrollWidth - element.clientWidth > 0.5;
  });
  element.style.fontSize = `${fit.sizePx}px`;
  element.style.letterSpacing = fit.spacingEm === 0 ? 'normal' : `${fit.spacingEm}em`;
}

/** Removes what `fitTitle` set, so the style sheet decides again. */
export function unfitTitle(element: HTMLElement): void {
  element.style.fontSize = '';
  element.style.letterSpacing = '';
}
