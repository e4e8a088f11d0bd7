import { describe, expect, it } from 'vitest';
import { defaultStructure } from '../core/structure';
import { pairRows, signatureTexts, type DocumentDescription, type DocumentPair } from './documentDescription';
import { buildPdfDefinition, tableFontSize, tablePadding, verticalMargins } from './pdfDefinition';

const pair = (libelle: string, pleineLargeur = false): DocumentPair => ({
  libelle,
  valeur: 'v',
  estMontant: false,
  pleineLargeur,
});

const base: DocumentDescription = {
  titre: 'Fiche',
  dateDocument: '20/11/2026',
  structure: defaultStructure(),
  entetes: [],
  lignes: [],
  signable: true,
};

describe('main table rules', () => {
  it.each([
    [false, 5, 9],
    [false, 6, 8.2],
    [false, 7, 8.2],
    [true, 7, 8.5],
    [true, 8, 8],
    [true, 9, 8],
  ])('landscape=%s with %i headings uses %d pt', (landscape, columns, size) => {
    expect(tableFontSize(landscape, columns)).toBe(size);
  });

  it.each([
    [false, 'compact', { h: 3.5, v: 3 }],
    [true, 'compact', { h: 3.5, v: 3 }],
    [false, 'normal', { h: 4.5, v: 4.8 }],
    [true, 'confort', { h: 7.5, v: 7.2 }],
    [false, undefined, { h: 4.5, v: 4.8 }],
  ] as const)('landscape=%s density %s pads cells %o', (landscape, density, padding) => {
    expect(tablePadding(landscape, density)).toEqual(padding);
  });

  it.each([
    [{ v: 'top', pad: 'normal' }, [0, 0, 0, 5]],
    [{ v: 'bottom', pad: 'compact' }, [0, 3, 0, 0]],
    [{ v: 'middle', pad: 'confort' }, [0, 4, 0, 4]],
    [{ v: 'middle', pad: 'normal' }, [0, 0, 0, 0]],
    [undefined, [0, 0, 0, 0]],
  ] as const)('cell style %o adds margins %o', (style, margins) => {
    expect(verticalMargins(style)).toEqual(margins);
  });

  it('repeats the heading row, never splits rows and fills only the even body rows', () => {
    const definition = buildPdfDefinition({
      ...base,
      entetes: ['A', 'B'],
      lignes: [
        ['1', 'x'],
        ['2', 'y'],
        ['3', 'z'],
      ],
      ligneTotaux: ['TOTAL (3)', ''],
      alignements: ['left', 'right'],
    });
    const table = (definition.content as unknown as Array<Record<string, unknown>>).find(
      (c) => 'table' in c,
    ) as {
      table: { headerRows: number; dontBreakRows: boolean; body: Array<Array<{ alignment: string }>> };
      layout: { fillColor: (row: number) => string | null };
    };
    expect(table.table.headerRows).toBe(1);
    expect(table.table.dontBreakRows).toBe(true);
    expect(table.table.body).toHaveLength(5);
    expect(table.table.body[4]?.[1]?.alignment).toBe('right');
    expect([1, 2, 3, 4].map((row) => table.layout.fillColor(row))).toEqual([null, '#F8FAFC', null, null]);
  });
});

describe('pair grid', () => {
  it('puts five pairs in portrait on rows of 2, 2 and 1', () => {
    const rows = pairRows(
      ['a', 'b', 'c', 'd', 'e'].map((l) => pair(l)),
      2,
    );
    expect(rows.map((r) => (r.pleineLargeur ? 'full' : r.paires.length))).toEqual([2, 2, 1]);
  });

  it('closes the row before a full-width pair', () => {
    const pairs = [pair('a'), pair('b'), pair('c'), pair('long', true), pair('d'), pair('e')];
    const rows = pairRows(pairs, 2);
    expect(rows.map((r) => (r.pleineLargeur ? 'full' : r.paires.length))).toEqual([2, 1, 'full', 2]);
  });

  it('fills a short row with empty columns so boxes keep their width', () => {
    const definition = buildPdfDefinition({ ...base, pairesFiche: [pair('a'), pair('b'), pair('c')] });
    const rows = (definition.content as unknown as Array<{ columns?: unknown[] }>).filter((c) =>
      Array.isArray(c.columns),
    );
    const last = rows[rows.length - 2]; // the signature row comes last
    expect(last?.columns).toHaveLength(2);
  });
});

describe('signature block', () => {
  it('falls back to a blank place and the default function, and leaves out an empty name', () => {
    const texts = signatureTexts({
      ...base,
      structure: {
        ...defaultStructure(),
        villeSignature: ' ',
        signataireFonction: '',
        signataireTitre: 'Dr',
      },
    });
    expect(texts).toEqual({
      lieuDate: 'Fait à ________, le 20/11/2026',
      fonction: 'Le Responsable',
      nom: 'Dr',
    });
  });

  it('leaves room for a handwritten signature when the signature is on but no image is stored', () => {
    const definition = buildPdfDefinition({
      ...base,
      structure: { ...defaultStructure(), apposerSignature: true },
    });
    expect(JSON.stringify(definition.content)).toContain('Signature et cachet');
    expect(JSON.stringify(definition.content)).not.toContain('Signature importée');
  });
});
