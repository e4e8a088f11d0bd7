/**
 * The five-question evaluation of a module, written from its catalogue entry so that a renamed
 * module or field changes its questions with it. Options keep their order: the right one is not
 * always first.
 */
import type { ModuleDefinition } from '../core/catalogue/types';

export interface Question {
  id: 'q1' | 'q2' | 'q3' | 'q4' | 'q5';
  enonce: string;
  options: readonly [string, string, string];
  /** Index of the right option. */
  bonne: number;
  explication: string;
}

/** The field a learner must recognise: the first required one, else the first, else "Référence". */
export function keyFieldLabel(module: ModuleDefinition): string {
  const field = module.champs.find((f) => f.obligatoire === true) ?? module.champs[0];
  return field?.libelle ?? 'Référence';
}

/** The document a module edits: its first document, else a name made from the module's. */
export function mainDocumentName(module: ModuleDefinition): string {
  return module.documents[0]?.nom ?? `Document ${module.nom} A4`;
}

/** The module's five questions, in order. */
export function questionBank(module: ModuleDefinition): Question[] {
  const field = keyFieldLabel(module);
  const document = mainDocumentName(module);
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${module.nom} » ?`,
      options: [module.objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonne: 0,
      explication: `Le module « ${module.nom} » est dédié à la gestion complète de « ${module.objetCentral} » sur votre appareil.`,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${module.nom} » ?`,
      options: ['Clé API distante', field, 'Mot de passe serveur'],
      bonne: 1,
      explication: `Le champ « ${field} » fait partie des informations métier saisies dans ce module.`,
    },
    {
      id: 'q3',
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', document, 'Une page web externe'],
      bonne: 1,
      explication: `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${document} ».`,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonne: 0,
      explication:
        "Le mode formation isole strictement vos essais afin de ne jamais mélanger l'entraînement et vos vraies opérations.",
    },
    {
      id: 'q5',
      enonce:
        "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonne: 1,
      explication:
        'La Fiche vierge papier permet de noter les opérations sur le terrain puis de les reporter proprement sans doublon.',
    },
  ];
}
