import { amountTotal, recordCount, statusCount } from '../formulas';
import type { ModuleDefinition } from '../types';

/** Field activities and village missions, each tied to a project code. */
export const ACTIVITES: ModuleDefinition = {
  id: 'module2',
  nom: 'Activités Terrain & Missions Village',
  nomCourt: 'Activités',
  icone: 'calendrier',
  table: 'activites_missions_terrain_ong',
  objetCentral: 'Activité de terrain',
  champs: [
    {
      cle: 'code_activite',
      libelle: 'N° mission / activité',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: { genre: 'code', prefixe: 'ACT' },
    },
    {
      cle: 'date_mission',
      libelle: 'Date de terrain',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: { genre: 'date' },
    },
    // Free text meant to hold a project code; nothing checks it against the projects.
    { cle: 'projet_rattache', libelle: 'Code projet lié', type: 'texte', obligatoire: true, court: true },
    { cle: 'localite_village', libelle: 'Village / Quartier', type: 'texte', obligatoire: true, court: true },
    { cle: 'intitule_activite', libelle: 'Activité menée sur le terrain', type: 'texte', obligatoire: true },
    {
      cle: 'type_intervention',
      libelle: "Format d'action",
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Causerie & Sensibilisation santé',
        'Formation agricole / Atelier',
        'Remise de kits & Dotations',
        'Suivi-évaluation & Enquête',
        'Réunion comité villageois',
      ],
    },
    {
      cle: 'personnes_touchees',
      libelle: 'Participants présents',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'cout_activite',
      libelle: 'Budget mission engagé',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Réalisée (PV signé)', 'En cours sur site', 'Planifiée', 'Reportée (Route)'],
    },
    { cle: 'observations', libelle: 'Résultats obtenus, difficultés & recommandations', type: 'textarea' },
  ],
  colonnes: [
    'code_activite',
    'date_mission',
    'intitule_activite',
    'localite_village',
    'personnes_touchees',
    'cout_activite',
  ],
  triDefaut: { colonne: 'date_mission', sens: 'desc' },
  indicateurs: [
    amountTotal('Total budget mission engagé', 'cout_activite'),
    statusCount('Activités (Réalisée (PV signé))', 'Réalisée (PV signé)'),
    recordCount('Total activités'),
  ],
  documents: [
    {
      id: 'pv-activite-ordre-mission-ong-a4',
      nom: "Ordre de mission terrain et procès-verbal d'activité communautaire A4",
      format: 'A4',
      signable: true,
    },
  ],
  exemples: [
    {
      code_activite: 'ACT-ONG-01',
      date_mission: '26/11/2026',
      projet_rattache: 'PRJ-SAN-2026-01',
      localite_village: 'Mayama centre',
      intitule_activite: "Causerie sur l'allaitement exclusif et dépistage de la malnutrition",
      type_intervention: 'Causerie & Sensibilisation santé',
      personnes_touchees: 94,
      cout_activite: 165000,
      statut: 'Réalisée (PV signé)',
      observations:
        '12 enfants en malnutrition modérée référés au centre de santé ; prévoir plus de bandelettes de mesure.',
    },
    {
      code_activite: 'ACT-ONG-02',
      date_mission: '28/11/2026',
      projet_rattache: 'PRJ-AGR-2026-02',
      localite_village: 'Odziba',
      intitule_activite: 'Atelier compostage et semences maraîchères',
      type_intervention: 'Formation agricole / Atelier',
      personnes_touchees: 62,
      cout_activite: 240000,
      statut: 'Réalisée (PV signé)',
      observations:
        'Deux parcelles écoles installées ; forte participation des femmes ; piste dégradée après la pluie.',
    },
    {
      code_activite: 'ACT-ONG-03',
      date_mission: '04/12/2026',
      projet_rattache: 'PRJ-EDU-2026-03',
      localite_village: 'Louingui',
      intitule_activite: 'Remise des kits scolaires aux élèves inscrits',
      type_intervention: 'Remise de kits & Dotations',
      personnes_touchees: 120,
      cout_activite: 480000,
      statut: 'Planifiée',
      observations:
        "Liste d'émargement validée par la direction de l'école ; transport des kits à confirmer.",
    },
  ],
};
