/**
 * Rows of a long table rendered only around what the window shows. The page itself scrolls (so the
 * remembered scroll position is the window's); spacer rows above and below keep the table's height.
 */
import { useWindowVirtualizer } from '@tanstack/react-virtual';
import { useLayoutEffect, useRef, useState } from 'react';

export function useWindowRows(count: number, estimate: number) {
  const bodyRef = useRef<HTMLTableSectionElement | null>(null);
  const [offset, setOffset] = useState(0);
  useLayoutEffect(() => {
    const measure = () => {
      const body = bodyRef.current;
      if (body) setOffset(body.getBoundingClientRect().top + window.scrollY);
    };
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  });
  const virtualizer = useWindowVirtualizer({
    count,
    estimateSize: () => estimate,
    overscan: 12,
    scrollMargin: offset,
  });
  const items = virtualizer.getVirtualItems();
  const first = items[0];
  const last = items[items.length - 1];
  const paddingTop = first ? first.start - offset : 0;
  const paddingBottom = last ? virtualizer.getTotalSize() - (last.end - offset) : 0;
  return { bodyRef, items, paddingTop, paddingBottom, measure: virtualizer.measureElement };
}
