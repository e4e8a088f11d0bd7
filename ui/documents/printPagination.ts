/**
 * Printed page numbers that do not depend on the print engine. The page's margin box numbers the
 * pages where the engine fills it (Chromium); WebKit leaves it empty. So, once the print page is
 * laid out in its frame, its blocks and table rows are measured and dealt out into sheets of the
 * printable height, each closed by its own "Page n sur N" line, and the margin box is dropped.
 */
import { formatLabel } from './documentDescription';
import { pageGeometry, type Orientation } from './orientationPrefs';

const PX_PER_MM = 96 / 25.4;
const A4_MM = { short: 210, long: 297 };
// Rounding between engines and printers: a sheet a little shorter than the page never spills.
const SAFETY_PX = 12;
const FOOTER_PX = 18;

export const PAGE_NUMBER_STYLE_ID = 'numerotation-marge';

interface Block {
  element: Element;
  height: number;
  /** The table a row belongs to; its heading is repeated on each sheet it reaches. */
  table?: HTMLTableElement;
}

function outerHeight(element: Element, view: Window): number {
  const style = view.getComputedStyle(element);
  return (
    element.getBoundingClientRect().height +
    (parseFloat(style.marginTop) || 0) +
    (parseFloat(style.marginBottom) || 0)
  );
}

function blocksOf(body: HTMLElement, view: Window): Block[] {
  const blocks: Block[] = [];
  for (const element of Array.from(body.children)) {
    // Elements of the frame's document are not instances of this window's classes: test the tag.
    const table = element.tagName === 'TABLE' ? (element as HTMLTableElement) : undefined;
    if (table?.tBodies[0]) {
      for (const row of Array.from(table.tBodies[0].rows)) {
        blocks.push({ element: row, height: row.getBoundingClientRect().height, table });
      }
    } else {
      blocks.push({ element, height: outerHeight(element, view) });
    }
  }
  return blocks;
}

/** Printable size of an A4 page of this orientation, in CSS pixels. */
export function printableSize(orientation: Orientation): { width: number; height: number } {
  const margin = pageGeometry(orientation).margeCssMm;
  const [w, h] = orientation === 'landscape' ? [A4_MM.long, A4_MM.short] : [A4_MM.short, A4_MM.long];
  return {
    width: Math.floor((w - 2 * margin) * PX_PER_MM),
    height: Math.floor((h - 2 * margin) * PX_PER_MM),
  };
}

/**
 * Lays the print page of `doc` out as numbered sheets; answers the number of sheets. The document
 * must be rendered (images decoded) before the call.
 */
export function paginatePrintPage(doc: Document, orientation: Orientation): number {
  const view = doc.defaultView;
  const body = doc.body;
  if (!view || !body) return 0;
  const size = printableSize(orientation);
  body.style.width = `${size.width}px`;
  const sheetHeight = size.height - SAFETY_PX;
  const usable = sheetHeight - FOOTER_PX;

  const tableExtras = new Map<HTMLTableElement, number>();
  const extraFor = (table: HTMLTableElement): number => {
    let extra = tableExtras.get(table);
    if (extra === undefined) {
      const style = view.getComputedStyle(table);
      extra =
        (table.tHead?.getBoundingClientRect().height ?? 0) +
        (parseFloat(style.marginBottom) || 0) +
        (parseFloat(style.borderTopWidth) || 0) * 2;
      tableExtras.set(table, extra);
    }
    return extra;
  };

  const sheets: Block[][] = [[]];
  let used = 0;
  for (const block of blocksOf(body, view)) {
    let sheet = sheets[sheets.length - 1] as Block[];
    const opensTable = (s: Block[]) => block.table !== undefined && !s.some((b) => b.table === block.table);
    let need = block.height + (opensTable(sheet) && block.table ? extraFor(block.table) : 0);
    if (used + need > usable && sheet.length > 0) {
      sheet = [];
      sheets.push(sheet);
      used = 0;
      need = block.height + (block.table ? extraFor(block.table) : 0);
    }
    sheet.push(block);
    used += need;
  }

  const label = formatLabel(orientation);
  const built = sheets.map((sheet, index) => {
    const page = doc.createElement('div');
    page.className = 'feuille-imprimee';
    Object.assign(page.style, {
      position: 'relative',
      height: `${sheetHeight}px`,
      breakAfter: index < sheets.length - 1 ? 'page' : 'auto',
    });
    if (index < sheets.length - 1) page.style.setProperty('page-break-after', 'always');
    const parts = new Map<HTMLTableElement, HTMLTableSectionElement>();
    for (const block of sheet) {
      if (!block.table) {
        page.appendChild(block.element);
        continue;
      }
      let rows = parts.get(block.table);
      if (!rows) {
        const copy = block.table.cloneNode(false) as HTMLTableElement;
        if (block.table.tHead) copy.appendChild(block.table.tHead.cloneNode(true));
        rows = doc.createElement('tbody');
        copy.appendChild(rows);
        page.appendChild(copy);
        parts.set(block.table, rows);
      }
      rows.appendChild(block.element);
    }
    const number = doc.createElement('div');
    number.className = 'numero-page';
    number.textContent = `${label} · Page ${index + 1} sur ${sheets.length}`;
    Object.assign(number.style, {
      position: 'absolute',
      right: '0',
      bottom: '0',
      font: '9px Inter, Arial, sans-serif',
      color: '#5A6070',
    });
    page.appendChild(number);
    return page;
  });

  body.replaceChildren(...built);
  doc.getElementById(PAGE_NUMBER_STYLE_ID)?.remove();
  return sheets.length;
}
