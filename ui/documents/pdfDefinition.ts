/**
 * A document description laid out as a pdfmake document definition: pure data, so that the
 * layout rules can be checked without producing a file.
 */
import type { Column, Content, CustomTableLayout, TableCell, TDocumentDefinitions } from 'pdfmake/interfaces';
import {
  formatLabel,
  headerRightLines,
  orientationOf,
  organisationLines,
  pairRows,
  signatureTexts,
  type DocumentDescription,
  type DocumentPair,
  type DocumentSection,
} from './documentDescription';
import { logoImage, signatureImages } from './imageData';
import { DENSITY_PADDING_PDF, type CellStyle, type Density } from './alignmentProfiles';
import { pageGeometry } from './orientationPrefs';

const BLUE = '#1D3F91';
const GOLD = '#E8A808';
const INK = '#111318';
const SLATE = '#475569';
const SLATE_DARK = '#334155';
const GREY = '#5A6070';
const GREY_HINT = '#64748B';
const FILL_LIGHT = '#F8FAFC';
const FILL_AMOUNT = '#EEF2FF';
const FILL_LEGAL = '#FFFBEB';
const FILL_TOTALS = '#E4E7EC';
const BORDER = '#CBD5E1';
const BORDER_INNER = '#94A3B8';
const BORDER_OUTER = '#64748B';

/** Font size of the main table for a number of columns. */
export function tableFontSize(landscape: boolean, columns: number): number {
  if (landscape) return columns >= 8 ? 8 : 8.5;
  return columns >= 6 ? 8.2 : 9;
}

/** Cell padding of the main table, horizontal and vertical, in points. */
export function tablePadding(landscape: boolean, density: Density | undefined): { h: number; v: number } {
  const pad = DENSITY_PADDING_PDF[density ?? 'normal'] ?? DENSITY_PADDING_PDF.normal;
  return { h: landscape ? pad.horizontal : Math.max(3.5, pad.horizontal - 0.5), v: pad.vertical };
}

/**
 * PDF rows have no vertical alignment of their own: a cell's vertical placement becomes extra
 * space above or below its text. Returns [left, top, right, bottom].
 */
export function verticalMargins(style: CellStyle | undefined): [number, number, number, number] {
  const pad = style?.pad ?? 'normal';
  const u = pad === 'confort' ? 4 : pad === 'compact' ? 1.5 : 2.5;
  const v = style?.v ?? 'middle';
  if (v === 'top') return [0, 0, 0, 2 * u];
  if (v === 'bottom') return [0, 2 * u, 0, 0];
  if (pad === 'confort') return [0, u, 0, u];
  return [0, 0, 0, 0];
}

function frame(
  fill: string,
  border: string,
  lineWidth: number,
  padH: number,
  padV: number,
): CustomTableLayout {
  return {
    hLineWidth: () => lineWidth,
    vLineWidth: () => lineWidth,
    hLineColor: () => border,
    vLineColor: () => border,
    paddingLeft: () => padH,
    paddingRight: () => padH,
    paddingTop: () => padV,
    paddingBottom: () => padV,
    fillColor: () => fill,
  };
}

function band(usable: number): Content {
  const blue = Math.round(usable * 0.74);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: blue, h: 5, color: BLUE },
      { type: 'rect', x: blue, y: 0, w: usable - blue, h: 5, color: GOLD },
    ],
    margin: [0, 0, 0, 10],
  };
}

function header(description: DocumentDescription): Content {
  const logo = logoImage(description.structure);
  const middle: Column = logo
    ? { width: 108, image: logo, fit: [96, 54], alignment: 'center' }
    : { width: 108, text: '' };
  return {
    columns: [
      {
        width: '*',
        stack: organisationLines(description.structure),
        fontSize: 9.5,
        bold: true,
        color: BLUE,
        alignment: 'left',
      },
      middle,
      {
        width: '*',
        stack: headerRightLines(description),
        fontSize: 8.5,
        color: SLATE_DARK,
        alignment: 'right',
      },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

function doubleRule(usable: number): Content {
  return {
    canvas: [
      { type: 'line', x1: 0, y1: 0.75, x2: usable, y2: 0.75, lineWidth: 1.5, lineColor: BLUE },
      { type: 'line', x1: 0, y1: 3.75, x2: usable, y2: 3.75, lineWidth: 0.8, lineColor: GOLD },
    ],
    margin: [0, 0, 0, 14],
  };
}

function pairBox(pair: DocumentPair): Content {
  const label: Content = {
    text: pair.libelle.toUpperCase(),
    fontSize: 7.5,
    bold: true,
    color: SLATE,
    margin: [0, 0, 0, 2],
  };
  if (pair.pleineLargeur) {
    return {
      table: {
        widths: ['*'],
        body: [[{ stack: [label, { text: pair.valeur, fontSize: 9.2, color: INK }] }]],
      },
      layout: frame(FILL_LIGHT, BORDER, 0.65, 7, 5),
      margin: [0, 0, 0, 6],
    };
  }
  const value: Content = pair.estMontant
    ? { text: pair.valeur, fontSize: 9.5, bold: true, color: BLUE, alignment: 'right' }
    : { text: pair.valeur, fontSize: 9.5, color: INK, alignment: 'left' };
  return {
    table: { widths: ['*'], body: [[{ stack: [label, value] }]] },
    layout: frame(pair.estMontant ? FILL_AMOUNT : FILL_LIGHT, BORDER, 0.65, 6, 5),
  };
}

function pairGrid(pairs: readonly DocumentPair[], perRow: number): Content[] {
  return pairRows(pairs, perRow).map((row) => {
    if (row.pleineLargeur) return pairBox(row.paire);
    const columns: Column[] = row.paires.map((pair) => ({ width: '*', stack: [pairBox(pair)] }));
    while (columns.length < perRow) columns.push({ width: '*', text: '' });
    return { columns, columnGap: 8, margin: [0, 0, 0, 6] };
  });
}

function mainTable(description: DocumentDescription, landscape: boolean): Content {
  const headings = description.entetes;
  const n = headings.length;
  const fontSize = tableFontSize(landscape, n);
  const padding = tablePadding(landscape, description.densiteTableau);
  const alignments = description.alignements ?? [];
  const headingStyles = description.alignementsEntetes ?? [];
  const cellStyles = description.alignementsCellules ?? [];

  const headRow: TableCell[] = headings.map((text, col) => ({
    text,
    bold: true,
    color: '#FFFFFF',
    fillColor: BLUE,
    alignment: headingStyles[col]?.h ?? alignments[col] ?? 'left',
    margin: verticalMargins(headingStyles[col]),
  }));
  const bodyRows: TableCell[][] = description.lignes.map((row, r) =>
    headings.map((_, col) => {
      const style = cellStyles[r]?.[col];
      return {
        text: row[col] ?? '',
        alignment: style?.h ?? alignments[col] ?? 'left',
        margin: verticalMargins(style),
      };
    }),
  );
  const body: TableCell[][] = [headRow, ...bodyRows];
  const totals = description.ligneTotaux ?? [];
  if (totals.length > 0) {
    body.push(
      headings.map((_, col) => ({
        text: totals[col] ?? '',
        bold: true,
        fillColor: FILL_TOTALS,
        alignment: alignments[col] ?? 'left',
      })),
    );
  }
  const bodyRowsEnd = 1 + bodyRows.length;
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: headings.map(() => '*'), body },
    fontSize,
    layout: {
      hLineWidth: (i, node) => (i === 0 || i === 1 || i === node.table.body.length ? 0.9 : 0.65),
      vLineWidth: (i, node) => (i === 0 || i === (node.table.widths?.length ?? 0) ? 0.9 : 0.65),
      hLineColor: (i, node) => (i === 0 || i === node.table.body.length ? BORDER_OUTER : BORDER_INNER),
      vLineColor: (i, node) =>
        i === 0 || i === (node.table.widths?.length ?? 0) ? BORDER_OUTER : BORDER_INNER,
      paddingLeft: () => padding.h,
      paddingRight: () => padding.h,
      paddingTop: () => padding.v,
      paddingBottom: () => padding.v,
      fillColor: (rowIndex) =>
        rowIndex > 0 && rowIndex < bodyRowsEnd && rowIndex % 2 === 0 ? FILL_LIGHT : null,
    },
    margin: [0, 0, 0, 8],
  };
}

function section(item: DocumentSection): Content {
  const parts: Content[] = [
    { text: item.titre, fontSize: 10.5, bold: true, color: BLUE, margin: [0, 0, 0, 4] },
  ];
  for (const paragraph of item.paragraphes ?? []) {
    parts.push({ text: paragraph, fontSize: 9, lineHeight: 1.35, margin: [0, 0, 0, 4] });
  }
  if (item.points && item.points.length > 0) {
    parts.push({ ul: item.points, fontSize: 8.8, lineHeight: 1.3, margin: [8, 2, 0, 4] });
  }
  if (item.encadre === 'simple' || item.encadre === 'juridique') {
    const legal = item.encadre === 'juridique';
    return {
      table: { widths: ['*'], body: [[{ stack: parts }]] },
      layout: frame(legal ? FILL_LEGAL : FILL_LIGHT, legal ? GOLD : BORDER, 0.75, 8, 6),
      margin: [0, 3, 0, 7],
    };
  }
  return { stack: parts, margin: [0, 3, 0, 7] };
}

function signatureBlock(description: DocumentDescription): Content {
  const texts = signatureTexts(description);
  const images = signatureImages(description.structure);
  const stack: Content[] = [
    { text: texts.lieuDate, fontSize: 8.5, color: SLATE, margin: [0, 0, 0, 5] },
    { text: texts.fonction, fontSize: 10, bold: true, margin: [0, 0, 0, 8] },
  ];
  if (images.signature || images.cachet) {
    const pictures: Column[] = [];
    if (images.signature)
      pictures.push({ width: 'auto', stack: [{ image: images.signature, fit: [105, 64] }] });
    if (images.cachet) pictures.push({ width: 'auto', stack: [{ image: images.cachet, fit: [72, 72] }] });
    stack.push({
      columns: [{ width: '*', text: '' }, ...pictures, { width: '*', text: '' }],
      columnGap: 8,
      margin: [0, 2, 0, 6],
    });
    stack.push({
      text: 'Signature importée',
      fontSize: 7,
      italics: true,
      color: GREY_HINT,
      margin: [0, 0, 0, 4],
    });
  } else {
    stack.push({ text: 'Signature et cachet', fontSize: 8, color: GREY, margin: [0, 18, 0, 32] });
  }
  if (texts.nom !== '') stack.push({ text: texts.nom, fontSize: 10, bold: true, color: BLUE });
  return {
    columns: [
      { width: '*', text: '' },
      { width: 240, stack, alignment: 'center' },
    ],
    margin: [0, 18, 0, 0],
    unbreakable: true,
  };
}

/** The pdfmake definition of a description. */
export function buildPdfDefinition(description: DocumentDescription): TDocumentDefinitions {
  const orientation = orientationOf(description);
  const landscape = orientation === 'landscape';
  const geometry = pageGeometry(orientation);
  const usable = geometry.largeurUtilePt;
  const content: Content[] = [
    band(usable),
    header(description),
    doubleRule(usable),
    {
      text: String(description.titre ?? '').toUpperCase(),
      fontSize: 13.5,
      bold: true,
      color: INK,
      alignment: 'center',
      margin: [0, 0, 0, description.sousTitre ? 4 : 12],
    },
  ];
  if (description.sousTitre) {
    content.push({
      text: description.sousTitre,
      fontSize: 8.5,
      color: SLATE,
      alignment: 'center',
      margin: [0, 0, 0, 12],
    });
  }
  if (description.pairesFiche && description.pairesFiche.length > 0) {
    content.push(...pairGrid(description.pairesFiche, landscape ? 3 : 2));
  }
  if (description.entetes.length > 0) content.push(mainTable(description, landscape));
  for (const item of description.sections ?? []) content.push(section(item));
  if (description.signable) content.push(signatureBlock(description));

  const format = formatLabel(orientation);
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [geometry.margePt, geometry.margePt, geometry.margePt, 42],
    info: { title: String(description.titre ?? '').toUpperCase(), creator: 'TALVEK Ombrel Pro' },
    defaultStyle: { font: 'Roboto', fontSize: geometry.taillePolicePt, color: INK },
    content,
    footer: (currentPage, pageCount) => ({
      columns: [
        { width: '*', text: '' },
        { width: 'auto', text: `${format} · Page ${currentPage} sur ${pageCount}`, alignment: 'right' },
      ],
      margin: [geometry.margePt, 8, geometry.margePt, 16],
      fontSize: 7.5,
      color: GREY,
    }),
  };
}
