import { amountTotal, recordCount, statusCount } from '../formulas';
import type { ModuleDefinition } from '../types';

/** Project staff, community relays and equipment; the only module without a generated code. */
export const EQUIPE: ModuleDefinition = {
  id: 'module4',
  nom: 'Équipe Projet, Relais & Logistique',
  nomCourt: 'Équipe & Parc',
  icone: 'equipe',
  table: 'equipe_relais_logistique_ong',
  objetCentral: 'Agent, relais ou équipement',
  champs: [
    {
      cle: 'matricule_ressource',
      libelle: 'Matricule / Code bien',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'date_affectation',
      libelle: "Date d'affectation",
      type: 'date',
      obligatoire: true,
      court: true,
      auto: { genre: 'date' },
    },
    {
      cle: 'intitule_ressource',
      libelle: 'Agent, Relais communautaire ou Équipement',
      type: 'texte',
      obligatoire: true,
    },
    {
      cle: 'categorie_ressource',
      libelle: 'Catégorie',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Superviseur / Animateur ONG',
        'Relais communautaire villageois',
        'Comptable / Suivi-évaluation',
        'Moto terrain / Véhicule projet',
        'Équipement bureau & Magasin',
      ],
    },
    {
      cle: 'zone_affectation',
      libelle: "Projet & Zone d'attache",
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'telephone_ou_serie',
      libelle: 'Téléphone ou N° châssis',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'cout_ou_indemnite',
      libelle: 'Indemnité / Valeur bien',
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
      options: ['Actif sur terrain', 'En service bon état', 'En révision / Entretien', 'Fin de mission'],
    },
    { cle: 'observations', libelle: 'Cahier des charges, carnet de bord moto & dotation', type: 'textarea' },
  ],
  colonnes: [
    'matricule_ressource',
    'intitule_ressource',
    'categorie_ressource',
    'zone_affectation',
    'cout_ou_indemnite',
    'statut',
  ],
  triDefaut: { colonne: 'matricule_ressource', sens: 'asc' },
  indicateurs: [
    amountTotal('Total indemnité / valeur bien', 'cout_ou_indemnite'),
    statusCount('Équipe & Parc (Actif sur terrain)', 'Actif sur terrain'),
    recordCount('Total équipe & parc'),
  ],
  documents: [
    {
      id: 'fiche-affectation-relais-equipement-ong-a4',
      nom: "Fiche d'affectation d'agent/relais et registre d'inventaire bailleur A4",
      format: 'A4',
      signable: true,
    },
  ],
  // Sample telephone numbers are deliberately made of zeros: no real person's contact data.
  exemples: [
    {
      matricule_ressource: 'STF-ONG-01',
      date_affectation: '01/09/2026',
      intitule_ressource: 'Animatrice santé et nutrition',
      categorie_ressource: 'Superviseur / Animateur ONG',
      zone_affectation: 'PRJ-SAN-2026-01 – Mayama et Kindamba',
      telephone_ou_serie: '+242 06 000 00 01',
      cout_ou_indemnite: 220000,
      statut: 'Actif sur terrain',
      observations: "Supervise six relais ; rapport mensuel d'activités remis avant le 5 du mois.",
    },
    {
      matricule_ressource: 'REL-VIL-04',
      date_affectation: '15/09/2026',
      intitule_ressource: 'Relais communautaire de Kindamba',
      categorie_ressource: 'Relais communautaire villageois',
      zone_affectation: 'Kindamba – aire de santé nord',
      telephone_ou_serie: '+242 05 000 00 04',
      cout_ou_indemnite: 35000,
      statut: 'Actif sur terrain',
      observations:
        'Indemnité forfaitaire mensuelle ; dotation : vélo, registre de visites et boîte à images.',
    },
    {
      matricule_ressource: 'LOG-MOT-02',
      date_affectation: '15/10/2026',
      intitule_ressource: 'Moto tout-terrain 125 cm³',
      categorie_ressource: 'Moto terrain / Véhicule projet',
      zone_affectation: 'PRJ-EDU-2026-03 – Boko et Louingui',
      telephone_ou_serie: 'Châssis MT125-000217',
      cout_ou_indemnite: 1150000,
      statut: 'En service bon état',
      observations:
        'Vidange tous les 1 500 km ; carnet de bord tenu par le chauffeur et visé chaque semaine.',
    },
  ],
};
