/**
 * What the help screen says about each module and the printable guide, both written from the
 * catalogue so that they follow it: a module without required fields or without a document
 * still gets a complete topic.
 */
import { APPLICATION } from '../core/catalogue/application';
import type { ModuleDefinition } from '../core/catalogue/types';
import { today } from '../core/dates';
import type { Structure } from '../core/structure';
import type { DocumentDescription, DocumentSection } from '../documents/documentDescription';
import type { Orientation } from '../documents/orientationPrefs';

/** The fields to fill first: the required ones, or the first four when none is required. */
export function requiredFieldLabels(module: ModuleDefinition): string[] {
  const required = module.champs.filter((f) => f.obligatoire === true);
  return (required.length > 0 ? required : module.champs.slice(0, 4)).map((f) => f.libelle);
}

/** The name of the module's first document, or `fallback` when it has none. */
export function firstDocumentName(module: ModuleDefinition, fallback: string): string {
  return module.documents[0]?.nom ?? fallback;
}

/** Label of a module's topic button. */
export function topicLabel(module: ModuleDefinition): string {
  return module.nomCourt || module.nom;
}

/** File name of the saved guide. */
export const GUIDE_FILE_NAME = `Guide-Aide-${APPLICATION.codeCourt.toLowerCase()}.pdf`;

function moduleSection(module: ModuleDefinition): DocumentSection {
  return {
    titre: `Module : ${module.nom} (${module.objetCentral})`,
    paragraphes: [
      `Document officiel associé : ${firstDocumentName(module, 'Pièce A4')}.`,
      `Champs principaux : ${module.champs
        .slice(0, 6)
        .map((f) => f.libelle)
        .join(', ')}.`,
    ],
    points: [
      'Appuyez sur « + » pour créer un nouvel enregistrement.',
      'Ouvrez une ligne pour consulter la fiche complète, partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».',
      'Utilisez « Fiche vierge » en tête de liste pour imprimer un relevé papier de terrain.',
    ],
  };
}

/** The printable offline guide. */
export function helpGuide(
  modules: readonly ModuleDefinition[],
  structure: Structure,
  orientation: Orientation,
  now: Date = new Date(),
): DocumentDescription {
  const app = APPLICATION.nom;
  return {
    titre: `Guide d'utilisation hors ligne — ${app}`,
    sousTitre: `Manuel pratique pas-à-pas · Version ${APPLICATION.version}`,
    reference: `AIDE-${APPLICATION.codeCourt}`,
    dateDocument: today(now),
    structure,
    entetes: [],
    lignes: [],
    signable: false,
    orientation,
    sections: [
      {
        titre: '1. Travail 100 % hors ligne et données sur votre appareil',
        encadre: 'simple',
        paragraphes: [
          `Toutes vos données dans ${app} sont enregistrées directement sur votre téléphone ou votre ordinateur.`,
          "Aucune connexion Internet n'est demandée pour saisir vos fiches, rechercher, filtrer, calculer, imprimer ou enregistrer vos documents PDF et CSV.",
        ],
      },
      {
        titre: '2. Mises à jour ponctuelles sans perte de données',
        encadre: 'simple',
        paragraphes: [
          'Aucune mise à jour ne se lance toute seule en arrière-plan. Ouvrez « Mises à jour & Nouveautés » quand vous le souhaitez pour lire le journal des améliorations en français clair ou vérifier si une nouvelle version certifiée est disponible.',
          'Avant chaque mise à jour, une sauvegarde locale automatique protège vos fiches : vos données restent intactes.',
        ],
      },
      {
        titre: '3. Sauvegardes chiffrées et verrouillage par code PIN',
        encadre: 'simple',
        paragraphes: [
          'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un geste avec le bouton cadenas en haut à droite.',
        ],
      },
      ...modules.map(moduleSection),
    ],
  };
}
