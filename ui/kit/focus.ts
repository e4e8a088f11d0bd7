/**
 * Where keyboard focus goes: the elements a person can reach with Tab inside a container, a way
 * to find a control again after the list it sits in was drawn anew, and the heading of the screen.
 */

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]',
  'summary',
].join(',');

/** The elements of `root` that Tab reaches, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => {
    if (element.tabIndex < 0) return false;
    if (element.closest('[inert],[hidden]')) return false;
    // Elements that are not drawn (display none, or hidden ancestors) cannot take the focus.
    return element.getClientRects().length > 0;
  });
}

/** Focuses an element still on the page, and answers whether it now has the focus. */
export function focusElement(element: HTMLElement | null | undefined): boolean {
  if (!element || !element.isConnected) return false;
  element.focus();
  return document.activeElement === element;
}

/** How a focused control is found again once React has drawn its screen anew. */
export interface FocusMark {
  testId?: string;
  id?: string;
  /** The record row it sat in, and its place among the row's controls (-1: the row itself). */
  rowId?: string;
  indexInRow?: number;
}

/** Describes the focused element (or `element`) so that `findMarked` can find it again. */
export function markFocus(element: Element | null = document.activeElement): FocusMark | null {
  if (!(element instanceof HTMLElement) || element === document.body) return null;
  const row = element.closest<HTMLElement>('tr[data-id]');
  if (row) {
    // The row itself (it opens with Enter) is -1; its controls count from 0.
    return { rowId: row.dataset.id, indexInRow: row === element ? -1 : tabbables(row).indexOf(element) };
  }
  const testId = element.dataset.testid;
  if (testId && document.querySelectorAll(`[data-testid="${CSS.escape(testId)}"]`).length === 1)
    return { testId };
  if (element.id) return { id: element.id };
  return null;
}

/** The element a mark stands for, when it is on the page again. */
export function findMarked(mark: FocusMark | null | undefined): HTMLElement | null {
  if (!mark) return null;
  if (mark.rowId !== undefined) {
    const row = document.querySelector<HTMLElement>(`tr[data-id="${CSS.escape(mark.rowId)}"]`);
    if (!row) return null;
    return (mark.indexInRow ?? -1) < 0 ? row : (tabbables(row)[mark.indexInRow ?? 0] ?? row);
  }
  if (mark.testId) return document.querySelector<HTMLElement>(`[data-testid="${CSS.escape(mark.testId)}"]`);
  if (mark.id) return document.getElementById(mark.id);
  return null;
}

/** The heading that names what `root` shows: a marked one, else its first level-1 or level-2 heading. */
export function screenHeading(root: ParentNode = document): HTMLElement | null {
  return root.querySelector<HTMLElement>('[data-titre-ecran]') ?? root.querySelector<HTMLElement>('h1, h2');
}

/**
 * Moves the focus to a heading; a screen reader then reads it, once. The heading takes the focus
 * only by script (tabindex -1), so Tab does not stop on it.
 */
export function focusHeading(heading: HTMLElement | null): boolean {
  if (!heading) return false;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  return focusElement(heading);
}

/** Whether the focus sits in an open modal dialog. */
function focusInDialog(): boolean {
  return document.activeElement?.closest('[aria-modal="true"]') != null;
}

/** Whether the focus went to another control than `before` (not merely lost to the page). */
function focusMovedFrom(before: Element | null): boolean {
  const now = document.activeElement;
  return now !== before && now !== null && now !== document.body;
}

/**
 * Runs `attempt` at each frame until it answers true or about a second has passed: a screen may
 * draw its content a moment after it is shown. A control the person moved to in the meantime, or
 * a dialog that opened, keeps the focus (on a slow machine frames come late, and someone may
 * already be typing); `gaveWay` is then told, so that a caller trying again later (when more of
 * its content arrives) does not take the focus back from that person. Answers a function that
 * stops the attempts.
 */
export function untilFocused(attempt: () => boolean, frames = 60, gaveWay?: () => void): () => void {
  let handle = 0;
  let left = frames;
  const before = document.activeElement;
  const step = () => {
    if (focusInDialog() || focusMovedFrom(before)) {
      gaveWay?.();
      return;
    }
    if (attempt() || --left <= 0) return;
    handle = requestAnimationFrame(step);
  };
  handle = requestAnimationFrame(step);
  return () => cancelAnimationFrame(handle);
}
