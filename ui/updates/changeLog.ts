/**
 * The release notes built into the application, readable without any connection. The first entry
 * describes the running version and is always shown under the running version's number.
 */
export type Categorie = 'Nouveautés' | 'Améliorations' | 'Corrections';

export interface Changement {
  categorie: Categorie;
  texte: string;
}

export interface VersionNotes {
  version: string;
  date: string;
  resume: string;
  changements: readonly Changement[];
}

export const CATEGORIES: readonly Categorie[] = ['Nouveautés', 'Améliorations', 'Corrections'];

export const GUARANTEE =
  "Installer une nouvelle version conserve toutes vos fiches, vos comptes, votre journal d'audit et vos réglages : rien n'est effacé ni envoyé.";

export const CHANGE_LOG: readonly VersionNotes[] = [
  {
    version: '2.1.0',
    date: '12/12/2026',
    resume: "Travail d'équipe sur le Wi-Fi du bureau et mises à jour vérifiées.",
    changements: [
      {
        categorie: 'Nouveautés',
        texte:
          'Vos collaborateurs se connectent depuis leur téléphone sur le Wi-Fi du bureau, sans Internet.',
      },
      {
        categorie: 'Nouveautés',
        texte:
          'Mises à jour certifiées : signature numérique et empreinte SHA-256 contrôlées, copie préventive de vos données avant chaque installation.',
      },
      {
        categorie: 'Améliorations',
        texte: 'Les registres de 100 000 fiches s’ouvrent et se filtrent sans attente.',
      },
      {
        categorie: 'Améliorations',
        texte: "Le journal d'audit SHA-256 se vérifie en une seconde, même très long.",
      },
      {
        categorie: 'Corrections',
        texte: 'Un double clic sur « Enregistrer » ne crée plus deux fiches.',
      },
    ],
  },
  {
    version: '2.0.0',
    date: '02/09/2026',
    resume: 'Documents A4 refondus et sauvegardes chiffrées.',
    changements: [
      {
        categorie: 'Nouveautés',
        texte: 'Sauvegardes chiffrées AES-256-GCM et paquets de synchronisation entre appareils.',
      },
      {
        categorie: 'Améliorations',
        texte: 'Fiches et états A4 en portrait ou paysage, avec votre logo, votre signature et votre cachet.',
      },
      {
        categorie: 'Corrections',
        texte: 'Les longues désignations ne coupent plus les montants au milieu sur papier.',
      },
    ],
  },
  {
    version: '1.2.0',
    date: '15/04/2026',
    resume: 'Formation hors ligne et rôles des comptes.',
    changements: [
      {
        categorie: 'Nouveautés',
        texte: 'Formation hors ligne avec quiz et certificat imprimable.',
      },
      {
        categorie: 'Nouveautés',
        texte: 'Quatre rôles de compte : propriétaire, gestionnaire, opérateur et lecteur.',
      },
      {
        categorie: 'Corrections',
        texte: 'Le verrouillage automatique ne se déclenche plus pendant une impression.',
      },
    ],
  },
];

/** The change log as shown: the first entry carries the running version's number. */
export function changeLogFor(running: string): VersionNotes[] {
  return CHANGE_LOG.map((notes, i) => (i === 0 ? { ...notes, version: running } : notes));
}
