/**
 * The print page of a certificate or diploma: a standalone HTML document in the certificate's
 * own layout, printed through the hidden frame like every other document. Texts are escaped;
 * images are only the issuer's checked data URLs.
 */
import { certificateTitle, issuerBlock, printBody, type CertificateBlock } from './certificate';
import { escapeHtml } from './printPage';
import type { Orientation } from './orientationPrefs';

function styleSheet(orientation: Orientation): string {
  return `
@page { size: A4 ${orientation}; margin: 12mm; }
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
html, body { margin: 0; padding: 0; }
body { font-family: Inter, Arial, sans-serif; color: #111318; font-size: 12px; }
.bande { height: 6px; background: linear-gradient(to right, #1D3F91 0 74%, #E8A808 74% 100%); margin-bottom: 12px; }
.entete { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; align-items: start; padding-bottom: 10px; border-bottom: 2px solid #1D3F91; box-shadow: 0 3px 0 -1px #E8A808; }
.emetteur .nom { font-size: 16px; font-weight: 800; color: #1D3F91; }
.emetteur .slogan { font-size: 10.5px; font-style: italic; color: #475569; }
.emetteur .contact { font-size: 10.5px; color: #334155; }
.logo { height: 52px; max-width: 140px; object-fit: contain; }
.droite { text-align: right; font-size: 11px; color: #334155; line-height: 1.45; }
h1 { text-align: center; font-size: 18px; color: #1D3F91; margin: 22px 0 10px; }
.decerne { text-align: center; color: #5A6070; font-size: 12px; }
.apprenant { text-align: center; font-size: 20px; font-weight: 800; margin: 2px 0 14px; }
.corps { max-width: 620px; margin: 0 auto 22px; text-align: center; font-size: 13px; line-height: 1.55; }
.signature { width: 300px; margin-left: auto; padding: 10px 12px; border: 1px solid #CBD5E1; border-radius: 8px; text-align: center; break-inside: avoid; }
.signature .lieu { font-size: 11px; color: #475569; }
.signature .pour { font-size: 10.5px; font-weight: 700; color: #1D3F91; margin-top: 4px; }
.signature .titre { font-size: 13px; font-weight: 700; margin-top: 2px; }
.signature .images { display: flex; justify-content: center; align-items: center; gap: 10px; margin: 6px 0; }
.signature .sig { height: 68px; max-width: 140px; object-fit: contain; }
.signature .cachet { width: 82px; height: 82px; object-fit: contain; }
.signature .trait { height: 1.5px; background: #E8A808; margin: 4px 16px 6px; }
.signature .nom { font-weight: 800; color: #1D3F91; }
`;
}

function image(src: string | undefined, className: string): string {
  return src ? `<img class="${className}" src="${escapeHtml(src)}" alt="">` : '';
}

/** The complete HTML document printed for a certificate or diploma. */
export function renderCertificatePrintPage(block: CertificateBlock, orientation: Orientation): string {
  const issuer = issuerBlock(block);
  const title = certificateTitle(block);
  const e = escapeHtml;
  return `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>${e(title)}</title><style>${styleSheet(orientation)}</style></head>
<body>
<div class="bande"></div>
<div class="entete"><div class="emetteur"><div class="nom">${e(issuer.nom)}</div><div class="slogan">${e(issuer.slogan)}</div><div class="contact">${e(issuer.contact)}</div></div>
<div>${image(issuer.logo, 'logo')}</div>
<div class="droite"><div><strong>Réf. :</strong> ${e(block.reference)}</div><div>Réussite : ${e(block.dateReussite)}</div><div>Délivré le : ${e(block.dateDelivrance)}</div></div></div>
<h1>${e(title)}</h1>
<div class="decerne">Décerné à</div>
<div class="apprenant">${e(block.apprenant)}</div>
<p class="corps">${e(printBody(block))}</p>
<div class="signature"><div class="lieu">${e(issuer.lieuDate)}</div><div class="pour">${e(issuer.pour)}</div><div class="titre">${e(issuer.signataireTitre)}</div>
<div class="images">${image(issuer.signature, 'sig')}${image(issuer.cachet, 'cachet')}</div><div class="trait"></div><div class="nom">${e(issuer.signataireNom)}</div></div>
</body></html>`;
}
