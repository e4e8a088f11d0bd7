/**
 * The texts of a training certificate (one module) and of the diploma (the whole course). The PDF,
 * the print page and the on-screen sheet lay them out differently, but they all read them here:
 * the PDF carries the full wording, the print page ends the module sentence at the mark, the sheet
 * uses the shortest form.
 */
import { APPLICATION } from '../core/catalogue/application';
import { ISSUER_NAME, type Issuer } from '../core/issuer';
import { safeImageDataUrl } from './imageData';

export const CERTIFICATE_PASS_MARK = 14;

export interface CertificateBlock {
  genre: 'module' | 'diplome';
  apprenant: string;
  /** Module name and mark (module certificates only). */
  module?: string;
  note?: number;
  /** DD/MM/YYYY */
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
  emetteur: Issuer;
}

const APP = `${APPLICATION.nom} (v${APPLICATION.version})`;

export function certificateTitle(block: CertificateBlock): string {
  return block.genre === 'diplome'
    ? `DIPLÔME OFFICIEL ${ISSUER_NAME} DE FIN DE FORMATION`
    : 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE';
}

/** The body as the PDF prints it. */
export function pdfBody(block: CertificateBlock): string {
  if (block.genre === 'diplome') {
    return `${ISSUER_NAME} certifie que ${block.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${APP}.`;
  }
  return `${ISSUER_NAME} certifie que ${block.apprenant} a réussi avec succès le module « ${block.module ?? ''} » de la formation officielle à l'utilisation de ${APPLICATION.nom}, avec la note vérifiée de ${block.note ?? ''}/20 (seuil requis : ${CERTIFICATE_PASS_MARK}/20).\n`;
}

/** The body of the print page: the module sentence ends at the mark. */
export function printBody(block: CertificateBlock): string {
  if (block.genre === 'diplome') return pdfBody(block);
  return `${ISSUER_NAME} certifie que ${block.apprenant} a réussi avec succès le module « ${block.module ?? ''} » de la formation officielle à l'utilisation de ${APPLICATION.nom}, avec la note vérifiée de ${block.note ?? ''}/20.`;
}

/** The shorter body of the on-screen sheet. */
export function sheetBody(block: CertificateBlock): string {
  if (block.genre === 'diplome') {
    return `${ISSUER_NAME} certifie que ${block.apprenant} a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de ${APPLICATION.nom}.`;
  }
  return `${ISSUER_NAME} certifie que ${block.apprenant} a réussi le module « ${block.module ?? ''} » de ${APPLICATION.nom} avec la note vérifiée de ${block.note ?? ''}/20.`;
}

/** The label/value rows of the PDF's summary table. */
export function certificateRows(block: CertificateBlock): [string, string][] {
  return [
    ['Application métier', APP],
    block.genre === 'diplome'
      ? ['Parcours validé', 'Intégralité des 5 modules métier']
      : ['Module validé', `${block.module ?? ''} — Note ${block.note ?? ''}/20`],
    ['Date de réussite / Date de délivrance', `${block.dateReussite} / ${block.dateDelivrance}`],
  ];
}

/** The issuer's texts and usable images, as every rendering prints them. */
export function issuerBlock(block: CertificateBlock): {
  nom: string;
  slogan: string;
  contact: string;
  lieuDate: string;
  pour: string;
  signataireTitre: string;
  signataireNom: string;
  logo?: string;
  signature?: string;
  cachet?: string;
} {
  const e = block.emetteur;
  const logo = safeImageDataUrl(e.logoDataUrl);
  const signature = safeImageDataUrl(e.signatureDataUrl);
  const cachet = safeImageDataUrl(e.cachetDataUrl);
  return {
    nom: ISSUER_NAME,
    slogan: e.slogan,
    contact: e.contact,
    lieuDate: `Fait à ${e.ville}, le ${block.dateDelivrance}`,
    pour: `POUR ${ISSUER_NAME}`,
    signataireTitre: e.signataireTitre,
    signataireNom: e.signataireNom,
    ...(logo ? { logo } : {}),
    ...(signature ? { signature } : {}),
    ...(cachet ? { cachet } : {}),
  };
}

/** File name of a saved certificate or diploma. */
export function certificateFileName(block: CertificateBlock): string {
  const prefix = block.genre === 'diplome' ? 'Diplome' : 'Certificat';
  return `${prefix}-${ISSUER_NAME}-${block.reference}.pdf`;
}
