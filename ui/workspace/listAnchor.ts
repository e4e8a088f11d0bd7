/**
 * Bringing the list back to where the user left it. Rows are rendered only near the window and
 * their heights are estimated until drawn, so a remembered pixel offset lands rows away on a long
 * list; the list is restored by its first visible record instead, then by the offset as a last
 * resort (a record that has left the list).
 */
import type { RecordValues } from '../core/catalogue/types';

export interface ListAnchor {
  scrollY: number;
  premiereFiche?: { id: string; ecart: number } | undefined;
}

function listRows(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>('.ws-ecran tbody tr[data-id]')];
}

/** The first row whose bottom is below the window's top: its record and its distance from the top. */
export function firstVisibleRecord(): { id: string; ecart: number } | undefined {
  for (const row of listRows()) {
    const box = row.getBoundingClientRect();
    if (box.bottom > 0 && box.height > 0) return { id: row.dataset.id ?? '', ecart: box.top };
  }
  return undefined;
}

/** Frames spent at most bringing the record's row to its place while rows get measured. */
const MAX_FRAMES = 12;

/** Scrolls the window so that the remembered record stands where it stood. */
export function restoreList(anchor: ListAnchor, displayed: readonly RecordValues[]): void {
  const target = anchor.premiereFiche;
  const index = target ? displayed.findIndex((r) => String(r.id) === target.id) : -1;
  if (!target || index < 0) {
    requestAnimationFrame(() => window.scrollTo({ top: anchor.scrollY, behavior: 'instant' }));
    return;
  }
  let frames = 0;
  const step = () => {
    frames++;
    const row = document.querySelector<HTMLElement>(`.ws-ecran tbody tr[data-id="${CSS.escape(target.id)}"]`);
    if (row) {
      const off = row.getBoundingClientRect().top - target.ecart;
      if (Math.abs(off) >= 1) window.scrollBy({ top: off, behavior: 'instant' });
      // Rows drawn above may still change height once measured: check again on the next frame.
      if (Math.abs(off) >= 1 && frames < MAX_FRAMES) requestAnimationFrame(step);
      return;
    }
    // Not drawn yet: jump to its estimated place from the rows that are drawn.
    const rows = listRows();
    const first = rows[0];
    const last = rows[rows.length - 1];
    if (first && last) {
      const at = Number(first.dataset.index);
      const to = Number(last.dataset.index);
      const top = first.getBoundingClientRect().top;
      const height = to > at ? (last.getBoundingClientRect().top - top) / (to - at) : first.offsetHeight;
      window.scrollBy({ top: top + (index - at) * height - target.ecart, behavior: 'instant' });
    } else {
      window.scrollTo({ top: anchor.scrollY, behavior: 'instant' });
    }
    if (frames < MAX_FRAMES) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}
