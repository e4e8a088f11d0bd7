/**
 * The certificate and diploma as a pdfmake definition. They have their own layout, more formal
 * than the register documents: the issuer's header, a large title and name, a summary table and
 * a signature block that always stays whole on its page.
 */
import type { Column, Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import {
  certificateRows,
  certificateTitle,
  issuerBlock,
  pdfBody,
  type CertificateBlock,
} from './certificate';
import type { Orientation } from './orientationPrefs';

const BLUE = '#1D3F91';
const GOLD = '#E8A808';
const INK = '#111318';
const SLATE = '#475569';
const SLATE_DARK = '#334155';
const GREY = '#5A6070';
const LINE = '#94A3B8';
const FILL = '#F8FAFC';

const MARGIN_SIDE = 36;
const MARGIN_TOP = 32;
const MARGIN_BOTTOM = 40;

/** Usable width in points: 523 in portrait, 770 in landscape. */
export function certificateWidth(orientation: Orientation): number {
  return orientation === 'landscape' ? 770 : 523;
}

/** Width of the blue part of the top band; the rest is gold. */
export function bandSplit(width: number): number {
  return Math.round(width * 0.74);
}

function band(width: number): Content {
  const blue = bandSplit(width);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: blue, h: 8, color: BLUE },
      { type: 'rect', x: blue, y: 0, w: width - blue, h: 8, color: GOLD },
    ],
    margin: [0, 0, 0, 14],
  };
}

function header(block: CertificateBlock): Content {
  const issuer = issuerBlock(block);
  return {
    columns: [
      {
        width: '*',
        stack: [
          { text: issuer.nom, fontSize: 16, bold: true, color: BLUE },
          { text: issuer.slogan, fontSize: 8.5, italics: true, color: SLATE, margin: [0, 2, 0, 0] },
          { text: issuer.contact, fontSize: 8.5, color: SLATE_DARK, margin: [0, 2, 0, 0] },
        ],
      },
      {
        width: 130,
        alignment: 'center',
        stack: issuer.logo ? [{ image: issuer.logo, fit: [120, 60], alignment: 'center' }] : [{ text: '' }],
      },
      {
        width: '*',
        alignment: 'right',
        stack: [
          { text: `Réf. : ${block.reference}`, fontSize: 9, bold: true },
          {
            text: `Réussite : ${block.dateReussite}`,
            fontSize: 8.5,
            color: SLATE_DARK,
            margin: [0, 2, 0, 0],
          },
          { text: `Délivré le : ${block.dateDelivrance}`, fontSize: 8.5, color: SLATE_DARK },
        ],
      },
    ],
    columnGap: 8,
    margin: [0, 0, 0, 12],
  };
}

function doubleRule(width: number): Content {
  return {
    canvas: [
      { type: 'line', x1: 0, y1: 0.9, x2: width, y2: 0.9, lineWidth: 1.8, lineColor: BLUE },
      { type: 'line', x1: 0, y1: 3.9, x2: width, y2: 3.9, lineWidth: 0.9, lineColor: GOLD },
    ],
    margin: [0, 0, 0, 20],
  };
}

function summaryTable(block: CertificateBlock): Content {
  return {
    table: {
      widths: ['*', '*'],
      body: certificateRows(block).map(([label, value]) => [
        { text: label, bold: true, fillColor: FILL },
        { text: value },
      ]),
    },
    layout: {
      hLineWidth: () => 0.75,
      vLineWidth: () => 0.75,
      hLineColor: () => LINE,
      vLineColor: () => LINE,
      paddingLeft: () => 8,
      paddingRight: () => 8,
      paddingTop: () => 6,
      paddingBottom: () => 6,
    },
    margin: [20, 0, 20, 20],
  };
}

function signature(block: CertificateBlock): Content {
  const issuer = issuerBlock(block);
  const images: Column[] = [];
  if (issuer.signature) images.push({ width: 'auto', stack: [{ image: issuer.signature, fit: [118, 76] }] });
  if (issuer.cachet) images.push({ width: 'auto', stack: [{ image: issuer.cachet, fit: [94, 94] }] });
  return {
    unbreakable: true,
    columns: [
      { width: '*', text: '' },
      {
        width: 270,
        alignment: 'center',
        stack: [
          { text: issuer.lieuDate, fontSize: 9, color: SLATE },
          { text: issuer.pour, fontSize: 8.5, bold: true, color: BLUE, margin: [0, 4, 0, 0] },
          { text: issuer.signataireTitre, fontSize: 12, bold: true, margin: [0, 2, 0, 4] },
          {
            columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }],
            columnGap: 10,
          },
          {
            canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: GOLD }],
            margin: [0, 6, 0, 4],
          },
          { text: issuer.signataireNom, fontSize: 11.5, bold: true, color: BLUE },
        ],
      },
    ],
  };
}

/** The pdfmake definition of a certificate or diploma in the given orientation. */
export function buildCertificateDefinition(
  block: CertificateBlock,
  orientation: Orientation,
): TDocumentDefinitions {
  const width = certificateWidth(orientation);
  const issuer = issuerBlock(block);
  const title = certificateTitle(block);
  const content: Content[] = [
    band(width),
    header(block),
    doubleRule(width),
    { text: title, fontSize: 17, bold: true, color: BLUE, alignment: 'center', margin: [0, 0, 0, 10] },
    { text: 'Décerné à', fontSize: 11, color: GREY, alignment: 'center' },
    { text: block.apprenant, fontSize: 20, bold: true, alignment: 'center', margin: [0, 0, 0, 14] },
    {
      text: pdfBody(block),
      fontSize: 11.5,
      lineHeight: 1.5,
      alignment: 'center',
      margin: [20, 0, 20, 18],
    },
    summaryTable(block),
    signature(block),
  ];
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [MARGIN_SIDE, MARGIN_TOP, MARGIN_SIDE, MARGIN_BOTTOM],
    info: { title, creator: 'TALVEK Ombrel Pro' },
    defaultStyle: { font: 'Roboto', fontSize: 10, color: INK },
    content,
    footer: (currentPage, pageCount) => ({
      columns: [
        { width: '*', text: [issuer.nom, issuer.slogan, issuer.contact].filter((t) => t).join(' · ') },
        {
          width: 'auto',
          noWrap: true,
          text: `Réf. ${block.reference} · Page ${currentPage} sur ${pageCount}`,
        },
      ],
      columnGap: 12,
      margin: [MARGIN_SIDE, 14, MARGIN_SIDE, 0],
      fontSize: 7.5,
      color: GREY,
    }),
  };
}
