import { describe, expect, it } from 'vitest';
import { defaultStructure } from '../core/structure';
import type { DocumentDescription } from './documentDescription';
import { fitZoom, sheetPages, zoomIn, zoomOut } from './viewerLayout';

const rows = (n: number) => Array.from({ length: n }, (_, i) => [String(i)]);
const base: DocumentDescription = {
  titre: 'État',
  dateDocument: '20/11/2026',
  structure: defaultStructure(),
  entetes: ['N'],
  lignes: rows(40),
  signable: true,
};

describe('on-screen pages', () => {
  it.each([
    ['portrait', 40, [18, 18, 4]],
    ['landscape', 40, [12, 12, 12, 4]],
    ['portrait', 18, [18]],
    ['portrait', 0, [0]],
  ] as const)('cut %s with %i rows into %o', (orientation, count, sizes) => {
    const pages = sheetPages({ ...base, lignes: rows(count) }, orientation);
    expect(pages.map((p) => p.fin - p.debut)).toEqual(sizes);
    expect(pages.map((p) => p.derniere)).toEqual(sizes.map((_, i) => i === sizes.length - 1));
  });

  it('keeps a sheet with pairs or sections on one page however long', () => {
    const pair = { libelle: 'L', valeur: 'v', estMontant: false, pleineLargeur: false };
    expect(sheetPages({ ...base, lignes: rows(100), pairesFiche: [pair] }, 'portrait')).toHaveLength(1);
    expect(sheetPages({ ...base, sections: [{ titre: 'S', paragraphes: [] }] }, 'portrait')).toHaveLength(1);
  });
});

describe('zoom', () => {
  const stage = { zoom: 1, stageWidth: 1000, stageHeight: 700, contentHeight: 0 };
  it.each([
    ['width', 794, 1123, 1],
    ['width', 1123, 794, 0.8727],
    ['page', 794, 1123, 0.6055],
  ] as const)('%s mode fits a %i px sheet at %d', (mode, sheetWidth, sheetHeight, zoom) => {
    expect(fitZoom({ ...stage, mode, sheetWidth, sheetHeight }).zoom).toBe(zoom);
  });

  it('keeps the zoom when the fit moves by 0.004 or less, and sizes the frame by the content', () => {
    const fit = fitZoom({
      ...stage,
      mode: 'width',
      zoom: 0.875,
      sheetWidth: 1123,
      sheetHeight: 794,
      contentHeight: 900,
    });
    expect(fit).toEqual({ zoom: 0.875, frameWidth: 983, frameHeight: 788 });
  });

  it('never fits below the floor on a tiny stage', () => {
    expect(
      fitZoom({ ...stage, mode: 'width', stageWidth: 50, sheetWidth: 1123, sheetHeight: 794 }).zoom,
    ).toBe(0.2137);
    expect(fitZoom({ ...stage, mode: 'manual', zoom: 0.1, sheetWidth: 794, sheetHeight: 1123 }).zoom).toBe(
      0.2,
    );
  });

  it('steps down from 1 to 0.4 in five presses, then stops at 0.2; steps up to 2', () => {
    const down: number[] = [];
    let z = 1;
    for (let i = 0; i < 8; i++) down.push((z = zoomOut(z)));
    expect(down).toEqual([0.88, 0.76, 0.64, 0.52, 0.4, 0.28, 0.2, 0.2]);
    let up = 1.9;
    up = zoomIn(up);
    expect(up).toBe(2);
  });
});
