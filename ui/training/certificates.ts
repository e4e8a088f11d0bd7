/**
 * The training documents: the evaluation subject and its answer key (ordinary A4 documents) and
 * the certificate and diploma (their own layout). Stored values come first; what a result lacks
 * is filled the same way every time it is opened.
 */
import { APPLICATION } from '../core/catalogue/application';
import type { ModuleDefinition } from '../core/catalogue/types';
import { today } from '../core/dates';
import type { Issuer } from '../core/issuer';
import type { Structure } from '../core/structure';
import { certificateTitle, type CertificateBlock } from '../documents/certificate';
import type { DocumentDescription } from '../documents/documentDescription';
import type { Orientation } from '../documents/orientationPrefs';
import { questionBank } from './questionBank';
import { newDiplomaReference, PASS_MARK, type ModuleResult } from './scoring';

const CODE = APPLICATION.codeCourt;

/** The certificate of a passed module, from its stored result. */
export function moduleCertificate(
  module: ModuleDefinition,
  learner: string,
  result: ModuleResult | undefined,
  issuer: Issuer,
  now: Date,
): CertificateBlock {
  const day = today(now);
  return {
    genre: 'module',
    apprenant: learner,
    module: module.nom,
    note: result?.note ?? 16,
    dateReussite: result?.date_reussite ?? day,
    dateDelivrance: result?.date_delivrance ?? day,
    reference: result?.reference ?? `CERT-${CODE}-${module.id.toUpperCase()}`,
    emetteur: issuer,
  };
}

/** The diploma of the whole course: dated today, with a new reference at each opening. */
export function diploma(learner: string, issuer: Issuer, now: Date): CertificateBlock {
  const day = today(now);
  return {
    genre: 'diplome',
    apprenant: learner,
    dateReussite: day,
    dateDelivrance: day,
    reference: newDiplomaReference(now),
    emetteur: issuer,
  };
}

/** The description the viewer, the printer and the PDF writer receive for a certificate. */
export function certificateDescription(
  block: CertificateBlock,
  structure: Structure,
  orientation: Orientation,
): DocumentDescription {
  return {
    titre: certificateTitle(block),
    reference: block.reference,
    dateDocument: block.dateDelivrance,
    structure,
    entetes: [],
    lignes: [],
    signable: false,
    orientation,
    certificat: block,
  };
}

/** The evaluation subject (`corrige` false) or its answer key (`corrige` true). */
export function evaluationDocument(
  module: ModuleDefinition,
  learner: string,
  best: number | undefined,
  corrige: boolean,
  structure: Structure,
  orientation: Orientation,
  now: Date,
): DocumentDescription {
  const questions = questionBank(module);
  const intro = corrige
    ? {
        titre: 'Rappel pédagogique & barème (/20)',
        encadre: 'simple' as const,
        paragraphes: [
          `Apprenant : ${learner} · Module évalué : ${module.nom} (${module.objetCentral}).`,
          `Note validée : ${best ?? PASS_MARK}/20 (seuil officiel : ${PASS_MARK}/20 — 4 points par bonne réponse).`,
        ],
      }
    : {
        titre: "Consignes de l'évaluation (/20)",
        encadre: 'simple' as const,
        paragraphes: [
          `Apprenant : ${learner} · Module : ${module.nom} (${module.objetCentral}).`,
          `Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : ${PASS_MARK}/20).`,
        ],
      };
  const sections = questions.map((q, i) => {
    const titre = `Question ${i + 1}/5 — ${q.enonce}`;
    if (!corrige) return { titre, paragraphes: [], points: q.options.map((o) => `[ ] ${o}`) };
    return {
      titre,
      encadre: 'juridique' as const,
      paragraphes: [`Bonne réponse : ${q.options[q.bonne]}`, `Explication : ${q.explication}`],
      points: q.options.map((o, j) => `${j === q.bonne ? '[X]' : '[ ]'} ${o}`),
    };
  });
  return {
    titre: corrige
      ? `Corrigé officiel d'évaluation — ${module.nom}`
      : `Sujet d'évaluation officielle — ${module.nom}`,
    sousTitre: `${APPLICATION.nom} · Formation hors ligne certifiante`,
    reference: `${corrige ? 'CORR' : 'SUJ'}-${CODE}-${module.id.toUpperCase()}`,
    dateDocument: today(now),
    structure,
    entetes: [],
    lignes: [],
    sections: [intro, ...sections],
    signable: false,
    orientation,
  };
}

/** File name of a saved subject or answer key. */
export function evaluationFileName(module: ModuleDefinition, corrige: boolean): string {
  return `${corrige ? 'corrige' : 'sujet'}-${module.id}-${CODE.toLowerCase()}.pdf`;
}
