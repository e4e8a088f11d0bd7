/** Small builders of records and tombstones for store tests. */
import type { RecordValues } from '../core/catalogue/types';
import type { Tombstone } from '../core/store/tombstones';

export const PROJECTS = 'projets_conventions_ong';
export const ACTIVITIES = 'activites_missions_terrain_ong';
export const FINANCES = 'reddition_budgetaire_ong';

/** Business values of a funding agreement. */
export function projectValues(overrides: RecordValues = {}): RecordValues {
  return {
    code_projet: 'PRO-2026-0417',
    date_demarrage: '20/11/2026',
    intitule_projet: 'Forages et comités de gestion de points d’eau',
    nom_bailleur: 'Fondation Eau Vive',
    domaine_action: 'Eau potable & Assainissement',
    zone_intervention: 'Ngabé',
    beneficiaires_cibles: 300,
    enveloppe_accordee: 5000000,
    statut: 'En exécution',
    observations: '',
    ...overrides,
  };
}

/** A stored record as a backup or sync package would carry it. */
export function storedRecord(id: string, overrides: RecordValues = {}): RecordValues {
  return {
    id,
    ...projectValues(),
    op_uuid: `op-${id}`,
    version_enregistrement: 3,
    cree_le: '2026-01-05T08:00:00.000Z',
    modifie_le: '2026-02-01T10:30:00.000Z',
    est_exemple: false,
    est_formation: false,
    ...overrides,
  };
}

/** A tombstone of one record. */
export function tombstone(table: string, id: string, overrides: Partial<Tombstone> = {}): Tombstone {
  return { table, id, deleted_at: '2026-11-01T12:00:00.000Z', deleted_by: 'distant', ...overrides };
}

/** `count` tombstones t1, t2, … of one table. */
export function tombstones(table: string, count: number): Tombstone[] {
  return Array.from({ length: count }, (_, i) => tombstone(table, `t${i + 1}`));
}

/** Business values of a field activity. */
export function activityValues(overrides: RecordValues = {}): RecordValues {
  return {
    code_activite: 'ACT-2026-031',
    date_mission: '12/11/2026',
    projet_rattache: 'PRO-2026-0417',
    localite_village: 'Ngabé',
    intitule_activite: 'Réunion du comité de gestion du forage',
    type_intervention: 'Réunion comité villageois',
    personnes_touchees: 42,
    cout_activite: 75000,
    statut: 'Réalisée (PV signé)',
    observations: '',
    ...overrides,
  };
}

/** A stored field activity as a sync package would carry it. */
export function storedActivity(id: string, overrides: RecordValues = {}): RecordValues {
  const project = new Set(Object.keys(projectValues()));
  const envelope = Object.entries(storedRecord(id)).filter(([key]) => !project.has(key));
  return { ...Object.fromEntries(envelope), ...activityValues(), ...overrides };
}
