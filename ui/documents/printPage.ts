/**
 * The print page: one standalone HTML document laid out like the PDF, handed to the web view's
 * print dialog. Every text from the description or the settings is escaped; images are accepted
 * only as PNG, JPEG or WebP data URLs. Printed pages are numbered by the page's bottom-right
 * margin box where the engine fills it; the print frame numbers its own sheets instead.
 */
import {
  formatLabel,
  headerRightLines,
  orientationOf,
  signatureTexts,
  type DocumentDescription,
} from './documentDescription';
import { logoImage, signatureImages } from './imageData';
import { DENSITY_PADDING_CSS, type CellStyle, type Density } from './alignmentProfiles';
import { pageGeometry } from './orientationPrefs';
import { PAGE_NUMBER_STYLE_ID } from './printPagination';

const ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** Text made safe for HTML content and double- or single-quoted attributes. */
export function escapeHtml(value: unknown): string {
  return String(value ?? '').replace(/[&<>"']/g, (ch) => ESCAPES[ch] ?? ch);
}

function image(src: string | undefined, className: string): string {
  return src ? `<img class="${className}" src="${escapeHtml(src)}" alt="">` : '';
}

function cellStyle(style: CellStyle | undefined, density: Density, fallbackAlign?: string): string {
  const pad = DENSITY_PADDING_CSS[style?.pad ?? density] ?? DENSITY_PADDING_CSS.normal;
  const align = style?.h ?? fallbackAlign ?? 'left';
  return `text-align:${align};vertical-align:${style?.v ?? 'middle'};padding:${pad}`;
}

function styleSheet(description: DocumentDescription): string {
  const orientation = orientationOf(description);
  const landscape = orientation === 'landscape';
  return `
@page { size: A4 ${orientation}; margin: ${pageGeometry(orientation).margeCssMm}mm; }
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
html, body { margin: 0; padding: 0; }
body { font-family: Inter, Arial, sans-serif; color: #111318; font-size: 12px; }
.bande { height: 5px; background: linear-gradient(to right, #1D3F91 0 74%, #E8A808 74% 100%); margin-bottom: 10px; }
.entete { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; border-bottom: 2px solid #1D3F91; padding-bottom: 8px; align-items: start; }
.organisme { font-size: 15px; font-weight: 800; color: #1D3F91; }
.logo { max-height: 54px; max-width: 110px; object-fit: contain; }
.droite { text-align: right; font-size: 11.5px; color: #334155; line-height: 1.35; }
h1 { text-align: center; text-transform: uppercase; font-size: 16px; color: #1D3F91; margin: 14px 0 12px; }
.paires { display: grid; grid-template-columns: repeat(${landscape ? 3 : 2}, 1fr); gap: 8px 10px; margin-bottom: 12px; }
.paire { border: 0.75pt solid #CBD5E1; border-radius: 5px; padding: 6px 9px; background: #F8FAFC; break-inside: avoid; }
.paire.pleine { grid-column: 1 / -1; }
.paire.montant { background: #EEF2FF; }
.paire .libelle { font-size: 9.5px; font-weight: 700; text-transform: uppercase; color: #475569; }
.paire .valeur { font-size: 12px; }
.paire.montant .valeur { font-weight: 800; color: #1D3F91; text-align: right; }
table { width: 100%; border-collapse: collapse; border: 1pt solid #64748B; font-size: ${landscape ? 11 : 12}px; margin-bottom: 12px; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th { background: #1D3F91; color: #FFFFFF; border: 0.75pt solid #93A8D8; font-weight: 700; }
td { border: 0.75pt solid #94A3B8; overflow-wrap: break-word; }
tbody tr:nth-child(even) td { background: #F8FAFC; }
tbody tr.totaux td { background: #E4E7EC; font-weight: 700; }
.section { border-radius: 6px; padding: 8px 10px; margin: 4px 0 10px; break-inside: avoid; }
.section.simple { border: 0.75pt solid #CBD5E1; background: #F8FAFC; }
.section.juridique { border: 0.75pt solid #E8A808; background: #FFFBEB; }
.section h2 { font-size: 12.5px; color: #1D3F91; margin: 0 0 6px; }
.section p, .section li { font-size: 11.5px; line-height: 1.45; margin: 0 0 4px; }
.signature { width: 270px; margin: 18px 0 0 auto; text-align: center; break-inside: avoid; }
.signature .lieu { font-size: 11px; color: #475569; }
.signature .fonction { font-weight: 700; margin-top: 4px; }
.signature .images { display: flex; justify-content: center; align-items: center; gap: 12px; margin-top: 6px; }
.signature .sig { max-width: 130px; max-height: 66px; object-fit: contain; }
.signature .cachet { max-width: 76px; max-height: 76px; object-fit: contain; }
.signature .importee { font-size: 9px; font-style: italic; color: #64748B; }
.signature .vide { margin: 26px 0 34px; font-size: 10.5px; color: #5A6070; }
.signature .nom { font-weight: 800; color: #1D3F91; }
.pied { display: flex; justify-content: space-between; border-top: 1px solid #CBD5E1; margin-top: 16px; padding-top: 4px; font-size: 10.5px; color: #5A6070; }
`;
}

// Engines that fill page margin boxes number the pages from here; the print frame replaces it
// with numbered sheets of its own (see printPagination), so it sits in a style of its own.
function marginNumbering(orientation: ReturnType<typeof orientationOf>): string {
  const format = formatLabel(orientation);
  return `<style id="${PAGE_NUMBER_STYLE_ID}">@page { @bottom-right { content: "${format} · Page " counter(page) " sur " counter(pages); font: 9px Inter, Arial, sans-serif; color: #5A6070; } }</style>`;
}

function pairsHtml(description: DocumentDescription): string {
  const pairs = description.pairesFiche ?? [];
  if (pairs.length === 0) return '';
  const boxes = pairs.map((pair) => {
    const classes = ['paire', pair.pleineLargeur ? 'pleine' : pair.estMontant ? 'montant' : ''].filter(
      Boolean,
    );
    return `<div class="${classes.join(' ')}"><div class="libelle">${escapeHtml(pair.libelle)}</div><div class="valeur">${escapeHtml(pair.valeur)}</div></div>`;
  });
  return `<div class="paires">${boxes.join('')}</div>`;
}

function tableHtml(description: DocumentDescription): string {
  const headings = description.entetes;
  if (headings.length === 0) return '';
  const density = description.densiteTableau ?? 'normal';
  const alignments = description.alignements ?? [];
  const heads = headings
    .map((text, col) => {
      const style = description.alignementsEntetes?.[col];
      return `<th style="${cellStyle(style, density, alignments[col])}">${escapeHtml(text)}</th>`;
    })
    .join('');
  const rows = description.lignes.map((row, r) => {
    const cells = headings.map((_, col) => {
      const style = description.alignementsCellules?.[r]?.[col];
      return `<td style="${cellStyle(style, density, alignments[col])}">${escapeHtml(row[col] ?? '')}</td>`;
    });
    return `<tr>${cells.join('')}</tr>`;
  });
  const totals = description.ligneTotaux ?? [];
  if (totals.length > 0) {
    const cells = headings.map(
      (_, col) =>
        `<td style="${cellStyle({ h: alignments[col] ?? 'left', v: 'middle' }, density)}">${escapeHtml(totals[col] ?? '')}</td>`,
    );
    rows.push(`<tr class="totaux">${cells.join('')}</tr>`);
  }
  return `<table><thead><tr>${heads}</tr></thead><tbody>${rows.join('')}</tbody></table>`;
}

function sectionsHtml(description: DocumentDescription): string {
  return (description.sections ?? [])
    .map((section) => {
      const kind =
        section.encadre === 'simple' || section.encadre === 'juridique' ? ` ${section.encadre}` : '';
      const paragraphs = (section.paragraphes ?? []).map((p) => `<p>${escapeHtml(p)}</p>`).join('');
      const points =
        section.points && section.points.length > 0
          ? `<ul>${section.points.map((p) => `<li>${escapeHtml(p)}</li>`).join('')}</ul>`
          : '';
      return `<div class="section${kind}"><h2>${escapeHtml(section.titre)}</h2>${paragraphs}${points}</div>`;
    })
    .join('');
}

function signatureHtml(description: DocumentDescription): string {
  if (!description.signable) return '';
  const texts = signatureTexts(description);
  const images = signatureImages(description.structure);
  const middle =
    images.signature || images.cachet
      ? `<div class="images">${image(images.signature, 'sig')}${image(images.cachet, 'cachet')}</div><div class="importee">Signature importée</div>`
      : '<div class="vide">Signature et cachet</div>';
  const name = texts.nom ? `<div class="nom">${escapeHtml(texts.nom)}</div>` : '';
  return `<div class="signature"><div class="lieu">${escapeHtml(texts.lieuDate)}</div><div class="fonction">${escapeHtml(texts.fonction)}</div>${middle}${name}</div>`;
}

/** The complete print page of a description. */
export function renderPrintPage(description: DocumentDescription): string {
  const orientation = orientationOf(description);
  const right = headerRightLines(description)
    .map((line) => `<div>${escapeHtml(line)}</div>`)
    .join('');
  return `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>${escapeHtml(description.titre)}</title><style>${styleSheet(description)}</style>${marginNumbering(orientation)}</head>
<body>
<div class="bande"></div>
<div class="entete"><div class="organisme">${escapeHtml(description.structure.nomOrganisme)}</div><div>${image(logoImage(description.structure), 'logo')}</div><div class="droite">${right}</div></div>
<h1>${escapeHtml(description.titre)}</h1>
${pairsHtml(description)}${tableHtml(description)}${sectionsHtml(description)}${signatureHtml(description)}
<div class="pied"><span></span><span>${escapeHtml(formatLabel(orientation))}</span></div>
</body></html>`;
}
