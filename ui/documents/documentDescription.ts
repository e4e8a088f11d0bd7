/**
 * The document description: everything one A4 document says, built fresh by the screen that
 * makes it and read by the PDF layout, the print page and the on-screen sheet alike.
 */
import type { Structure } from '../core/structure';
import type { CertificateBlock } from './certificate';
import type { CellStyle, Density, HorizontalAlign } from './alignmentProfiles';
import { orientationLabel, type Orientation } from './orientationPrefs';

/** Label/value box of the pair grid. */
export interface DocumentPair {
  libelle: string;
  valeur: string;
  estMontant: boolean;
  pleineLargeur: boolean;
}

/** Titled block of text, optionally framed. */
export interface DocumentSection {
  titre: string;
  encadre?: 'simple' | 'juridique';
  paragraphes: string[];
  points?: string[];
}

export interface DocumentDescription {
  titre: string;
  sousTitre?: string;
  reference?: string;
  /** DD/MM/YYYY */
  dateDocument: string;
  structure: Structure;
  pairesFiche?: DocumentPair[];
  /** Column headings of the main table; empty means no table. */
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: HorizontalAlign[];
  alignementsEntetes?: CellStyle[];
  alignementsCellules?: CellStyle[][];
  densiteTableau?: Density;
  sections?: DocumentSection[];
  signable: boolean;
  orientation?: Orientation;
  /** A training certificate or diploma: laid out by its own rules, not as a register document. */
  certificat?: CertificateBlock;
}

/** The three kinds of document every module offers. */
export type ModuleDocumentKind = 'fiche' | 'liste' | 'vierge';

/** "A4 Portrait" or "A4 Paysage", as footers print it. */
export function formatLabel(orientation: Orientation): string {
  return `A4 ${orientationLabel(orientation, true)}`;
}

export function orientationOf(description: DocumentDescription): Orientation {
  return description.orientation === 'landscape' ? 'landscape' : 'portrait';
}

/** Lines printed at the top right: mentions, reference and date, empty ones left out. */
export function headerRightLines(description: DocumentDescription): string[] {
  const mentions = String(description.structure.mentionsDroite ?? '').split(/\r?\n/);
  const lines = [...mentions];
  if (description.reference) lines.push(`Réf. : ${description.reference}`);
  lines.push(`Date : ${description.dateDocument}`);
  return lines.filter((line) => line.trim() !== '');
}

/** The organisation name followed by its non-empty levels. */
export function organisationLines(structure: Structure): string[] {
  const niveaux = Array.isArray(structure.niveaux) ? structure.niveaux : [];
  return [structure.nomOrganisme, ...niveaux]
    .map((line) => String(line ?? ''))
    .filter((l) => l.trim() !== '');
}

export interface SignatureTexts {
  /** "Fait à <place>, le <date>" */
  lieuDate: string;
  fonction: string;
  /** Title and name joined; empty when both are. */
  nom: string;
}

/** The texts of the signature block, with their fallbacks. */
export function signatureTexts(description: DocumentDescription): SignatureTexts {
  const s = description.structure;
  const place = String(s.villeSignature ?? '').trim() || '________';
  const fonction = String(s.signataireFonction ?? '').trim() || 'Le Responsable';
  const nom = [s.signataireTitre, s.signataireNom]
    .map((part) => String(part ?? '').trim())
    .filter((part) => part !== '')
    .join(' ');
  return { lieuDate: `Fait à ${place}, le ${description.dateDocument}`, fonction, nom };
}

/** Pairs collected into grid rows: ordinary boxes share a row, a full-width pair takes its own. */
export type PairRow =
  { pleineLargeur: true; paire: DocumentPair } | { pleineLargeur: false; paires: DocumentPair[] };

export function pairRows(pairs: readonly DocumentPair[], perRow: number): PairRow[] {
  const rows: PairRow[] = [];
  let current: DocumentPair[] = [];
  const close = () => {
    if (current.length > 0) rows.push({ pleineLargeur: false, paires: current });
    current = [];
  };
  for (const pair of pairs) {
    if (pair.pleineLargeur) {
      close();
      rows.push({ pleineLargeur: true, paire: pair });
      continue;
    }
    current.push(pair);
    if (current.length === perRow) close();
  }
  close();
  return rows;
}
