/**
 * Documents made by the application shell: the summary report of the home dashboard, the audit
 * journal statement and the statement of team accesses.
 */
import { APPLICATION } from '../core/catalogue/application';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { today } from '../core/dates';
import type { JournalEntry } from '../core/store/journal';
import { plainRecord } from '../core/store/recordShape';
import type { Structure } from '../core/structure';
import { realRecords } from '../core/trainingSpace';
import { formatMoney } from '../core/values';
import type { DocumentDescription } from './documentDescription';
import type { Orientation } from './orientationPrefs';

const SHORT_CODE = APPLICATION.codeCourt;
const short = SHORT_CODE.toLowerCase();

export const SHELL_DOCUMENT_FILES = {
  synthese: (orientation: Orientation) => `Synthese-${short}-${orientation}.pdf`,
  journal: (orientation: Orientation) => `Journal-Audit-SHA256-${short}-${orientation}.pdf`,
  equipe: (orientation: Orientation) => `Equipe-WiFi-${short}-${orientation}.pdf`,
} as const;

export interface ModuleRecords {
  module: ModuleDefinition;
  /** The module's records as stored (training records are left out here). */
  records: readonly RecordValues[];
}

/** "libellé : valeur" of each key figure joined by " · ", or "—" when the module has none. */
export function keyFiguresText(
  module: ModuleDefinition,
  records: readonly RecordValues[],
  devise: string,
): string {
  if (module.indicateurs.length === 0) return '—';
  const real = records.filter((record) => record.est_exemple !== true);
  const basis = real.length > 0 ? real : records;
  return module.indicateurs
    .map((figure) => {
      const value = figure.formule(basis);
      return `${figure.libelle} : ${figure.estMontant ? formatMoney(value, devise) : String(value)}`;
    })
    .join(' · ');
}

/** The home dashboard's summary of every module. */
export function summaryReport(
  modules: readonly ModuleRecords[],
  structure: Structure,
  viaLanHost: boolean,
  orientation: Orientation = 'portrait',
  now: Date = new Date(),
): DocumentDescription {
  let total = 0;
  const lignes = modules.map(({ module, records }) => {
    // Read as stored: a value an earlier build kept nested counts as its text.
    const kept = realRecords(records).map(plainRecord);
    total += kept.length;
    return [
      module.nom,
      module.objetCentral,
      String(kept.length),
      keyFiguresText(module, kept, structure.devise),
    ];
  });
  return {
    titre: `Rapport de synthèse — ${structure.nomOrganisme}`,
    sousTitre: `${APPLICATION.nom} (v${APPLICATION.version})`,
    reference: `SYN-${SHORT_CODE}`,
    dateDocument: today(now),
    structure,
    pairesFiche: [
      {
        libelle: 'Entreprise / Structure',
        valeur: structure.nomOrganisme,
        estMontant: false,
        pleineLargeur: false,
      },
      {
        libelle: 'Appareil',
        valeur: viaLanHost ? 'Équipe Wi-Fi' : 'Local',
        estMontant: false,
        pleineLargeur: false,
      },
      {
        libelle: 'Total enregistrements',
        valeur: `${total} dossier(s)`,
        estMontant: false,
        pleineLargeur: false,
      },
    ],
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    alignements: ['left', 'left', 'right', 'left'],
    lignes,
    ligneTotaux: ['TOTAL GÉNÉRAL', '', String(total), ''],
    signable: true,
    orientation,
  };
}

/** The journal screen's statement of the listed entries (newest first, as listed). */
export function auditJournalStatement(
  entries: readonly JournalEntry[],
  structure: Structure,
  lastVerification: string | undefined,
  orientation: Orientation = 'landscape',
  now: Date = new Date(),
): DocumentDescription {
  return {
    titre: "Journal d'audit chaîné SHA-256",
    sousTitre: lastVerification || `${entries.length} opération(s) horodatées et scellées`,
    reference: `AUD-${SHORT_CODE}`,
    dateDocument: today(now),
    structure,
    entetes: ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'],
    alignements: ['left', 'left', 'left', 'left', 'left'],
    lignes: entries.map((entry) => [
      String(entry.horodatage ?? '')
        .replace('T', ' ')
        .slice(0, 19),
      String(entry.utilisateur ?? ''),
      String(entry.action ?? ''),
      String(entry.cible ?? ''),
      String(entry.hash_courant ?? '').slice(0, 16),
    ]),
    signable: true,
    orientation,
  };
}

/** What the team statement reads of an account. */
export interface TeamAccount {
  identifiant: string;
  nom_complet: string;
  role: string;
  actif: boolean;
  premier_acces?: boolean;
}

/** The team screen's statement of every account, in the table's order. */
export function teamAccessStatement(
  accounts: readonly TeamAccount[],
  structure: Structure,
  roleLabel: (role: string) => string,
  serverAddress: string | undefined,
  orientation: Orientation = 'portrait',
  now: Date = new Date(),
): DocumentDescription {
  return {
    titre: "État des accès d'équipe & partage Wi-Fi local",
    sousTitre: serverAddress ? `Serveur Wi-Fi actif : ${serverAddress}` : 'Serveur Wi-Fi local arrêté',
    reference: `EQP-${SHORT_CODE}`,
    dateDocument: today(now),
    structure,
    entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
    alignements: ['left', 'left', 'center', 'center', 'center'],
    lignes: accounts.map((account) => [
      account.identifiant,
      account.nom_complet,
      roleLabel(account.role),
      account.role === 'proprietaire' ? '—' : account.premier_acces ? 'À personnaliser' : 'Personnalisé',
      account.actif === false ? 'Révoqué' : 'Actif',
    ]),
    signable: true,
    orientation,
  };
}
