import { describe, expect, it } from 'vitest';
import { CATALOGUE, moduleById } from '../core/catalogue/catalogue';
import type { ModuleDefinition } from '../core/catalogue/types';
import { questionBank } from './questionBank';

const right = (module: ModuleDefinition) => questionBank(module).map((q) => q.options[q.bonne]);

describe('question bank', () => {
  // The field and document each module's questions must name, as the catalogue spells them.
  it.each([
    [
      'module1',
      'Projets, Conventions & Bailleurs',
      'Projet financé',
      'Code convention',
      "Fiche synthétique de convention projet et cadre d'indicateurs bailleur A4",
    ],
    [
      'module2',
      'Activités Terrain & Missions Village',
      'Activité de terrain',
      'N° mission / activité',
      "Ordre de mission terrain et procès-verbal d'activité communautaire A4",
    ],
    [
      'module3',
      'Bénéficiaires, Groupements & Dotations',
      'Bénéficiaire ou groupement',
      'ID bénéficiaire',
      "Bordereau officiel de distribution et liste d'émargement des bénéficiaires A4",
    ],
    [
      'module4',
      'Équipe Projet, Relais & Logistique',
      'Agent, relais ou équipement',
      'Matricule / Code bien',
      "Fiche d'affectation d'agent/relais et registre d'inventaire bailleur A4",
    ],
    [
      'module5',
      'Décaissements, Justificatifs & Reddition',
      'Tranche ou dépense projet',
      'N° pièce justificative',
      'État de reddition financière bailleur et bordereau de pièces justificatives A4',
    ],
  ])('%s asks about its own object, field and document', (id, nom, objet, champ, document) => {
    const questions = questionBank(moduleById(id));
    expect(questions.map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    expect(questions[0]?.enonce).toBe(`Quel objet métier principal gère le module « ${nom} » ?`);
    expect(questions[1]?.enonce).toBe(`Lequel de ces champs appartient au formulaire du module « ${nom} » ?`);
    expect(right(moduleById(id))).toEqual([
      objet,
      champ,
      document,
      "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
      "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
    ]);
    expect(questions[0]?.explication).toBe(
      `Le module « ${nom} » est dédié à la gestion complète de « ${objet} » sur votre appareil.`,
    );
    expect(questions[1]?.explication).toBe(
      `Le champ « ${champ} » fait partie des informations métier saisies dans ce module.`,
    );
    expect(questions[2]?.explication).toBe(
      `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${document} ».`,
    );
  });

  it('keeps the right option in place rather than always first', () => {
    expect(questionBank(CATALOGUE[0]!).map((q) => q.bonne)).toEqual([0, 1, 1, 0, 1]);
  });

  it('falls back to the first field, then to "Référence", and to a document named after the module', () => {
    const base = moduleById('module1');
    const optional = {
      ...base,
      champs: base.champs.map((f) => ({ ...f, obligatoire: false })),
      documents: [],
    };
    expect(right(optional).slice(1, 3)).toEqual([base.champs[0]?.libelle, `Document ${base.nom} A4`]);
    expect(right({ ...optional, champs: [] })[1]).toBe('Référence');
  });
});
