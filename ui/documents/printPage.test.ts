import { describe, expect, it } from 'vitest';
import { defaultStructure, type Structure } from '../core/structure';
import type { DocumentDescription } from './documentDescription';
import { safeImageDataUrl } from './imageData';
import { escapeHtml, renderPrintPage } from './printPage';

const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

function page(structure: Partial<Structure>, extra: Partial<DocumentDescription> = {}): string {
  return renderPrintPage({
    titre: 'État <b>',
    dateDocument: '20/11/2026',
    structure: { ...defaultStructure(), ...structure },
    entetes: [],
    lignes: [],
    signable: true,
    ...extra,
  });
}

describe('print page', () => {
  it('escapes every text from the description and the settings', () => {
    const html = page(
      { nomOrganisme: 'A & B "Sud"', mentionsDroite: '<script>alert(1)</script>', signataireNom: "O'Neil" },
      { entetes: ['<th>'], lignes: [['</td><img src=x onerror=alert(1)>']] },
    );
    expect(html).toContain('A &amp; B &quot;Sud&quot;');
    expect(html).toContain('&lt;script&gt;alert(1)&lt;/script&gt;');
    expect(html).toContain('&lt;/td&gt;&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('O&#39;Neil');
    expect(html).not.toMatch(/<script|<img src=x/);
    expect(escapeHtml('<&>"\'')).toBe('&lt;&amp;&gt;&quot;&#39;');
  });

  it.each([
    ['an attribute break-out', `${PNG}" onerror="alert(1)`],
    ['a script address', 'javascript:alert(1)'],
    ['an SVG image', 'data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+'],
    ['an HTML data URL', 'data:text/html;base64,PHNjcmlwdD4='],
    ['a remote address', 'https://example.org/logo.png'],
    ['base64 with blanks', 'data:image/png;base64,iVBO Rw0K'],
  ])('prints no image for %s', (_, value) => {
    expect(safeImageDataUrl(value)).toBeUndefined();
    const html = page({
      afficherLogo: true,
      logoDataUrl: value,
      apposerSignature: true,
      signatureDataUrl: value,
      apposerCachet: true,
      cachetDataUrl: value,
    });
    expect(html).not.toContain('<img');
    expect(html).toContain('Signature et cachet');
  });

  it.each(['png', 'jpeg', 'webp'])('prints a %s data URL', (type) => {
    const value = `data:image/${type};base64,AAAA`;
    expect(page({ afficherLogo: true, logoDataUrl: value })).toContain(
      `<img class="logo" src="${value}" alt="">`,
    );
  });

  it('leaves out the subtitle and the levels, which only the screen shows', () => {
    const html = page({ niveaux: ['Antenne de Kinkala'] }, { sousTitre: 'Sous-titre écran' });
    expect(html).not.toContain('Antenne de Kinkala');
    expect(html).not.toContain('Sous-titre écran');
  });

  it('numbers each printed page in the margin box and sizes the page by orientation', () => {
    const html = page({}, { orientation: 'landscape' });
    expect(html).toContain('size: A4 landscape; margin: 10mm;');
    expect(html).toContain('content: "A4 Paysage · Page " counter(page) " sur " counter(pages)');
    expect(html).not.toContain('Page 1 sur 1');
    expect(page({})).toContain('size: A4 portrait; margin: 12mm;');
  });

  it('styles each cell by its resolved style, the totals by column alignment', () => {
    const html = page(
      {},
      {
        entetes: ['A', 'B'],
        lignes: [['1', '2']],
        ligneTotaux: ['TOTAL (1)', '2'],
        alignements: ['left', 'right'],
        alignementsCellules: [[{ h: 'center', v: 'top', pad: 'confort' }, {}]],
        densiteTableau: 'compact',
      },
    );
    expect(html).toContain('<td style="text-align:center;vertical-align:top;padding:14px 16px">1</td>');
    expect(html).toContain('<td style="text-align:right;vertical-align:middle;padding:6px 9px">2</td>');
    expect(html).toMatch(
      /<tr class="totaux"><td style="text-align:left[^"]*">TOTAL \(1\)<\/td><td style="text-align:right/,
    );
  });
});
