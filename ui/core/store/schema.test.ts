import { describe, expect, it } from 'vitest';
import { openTestStore } from '../../test/store';
import { DATABASE_NAME, SCHEMA_VERSION } from './schema';

describe('database schema', () => {
  it('is named after the package identifier, version 1', async () => {
    const { store } = await openTestStore();
    expect(DATABASE_NAME).toBe('talvek_com_talvek_ombrel');
    expect([store.db.name, store.db.version]).toEqual([DATABASE_NAME, SCHEMA_VERSION]);
    expect(SCHEMA_VERSION).toBe(1);
  });

  it.each([
    ['comptes', 'id', ['actif', 'identifiant', 'role']],
    ['parametres', 'cle', []],
    ['journal', 'id', ['action', 'cible', 'horodatage', 'ordre_chaine']],
    ['meta', 'cle', []],
    ['formation', 'id', ['apprenant_id', 'etat', 'module_id']],
    [
      'projets_conventions_ong',
      'id',
      [
        'code_projet',
        'cree_le',
        'date_demarrage',
        'domaine_action',
        'est_exemple',
        'est_formation',
        'intitule_projet',
        'nom_bailleur',
      ],
    ],
    [
      'activites_missions_terrain_ong',
      'id',
      [
        'code_activite',
        'cree_le',
        'date_mission',
        'est_exemple',
        'est_formation',
        'intitule_activite',
        'localite_village',
      ],
    ],
    [
      'beneficiaires_dotations_ong',
      'id',
      [
        'code_beneficiaire',
        'cree_le',
        'date_dotation',
        'est_exemple',
        'est_formation',
        'localite_origine',
        'nom_beneficiaire',
        'profil_cible',
      ],
    ],
    [
      'equipe_relais_logistique_ong',
      'id',
      [
        'categorie_ressource',
        'cree_le',
        'est_exemple',
        'est_formation',
        'intitule_ressource',
        'matricule_ressource',
        'zone_affectation',
      ],
    ],
    [
      'reddition_budgetaire_ong',
      'id',
      [
        'code_piece_comptable',
        'cree_le',
        'date_ecriture',
        'est_exemple',
        'est_formation',
        'libelle_ligne_budget',
        'montant_attendu',
      ],
    ],
  ])('has the store %s keyed by %s with its indexes', async (name, keyPath, indexes) => {
    const { store } = await openTestStore();
    const objectStore = store.db.transaction(name).objectStore(name);
    expect(objectStore.keyPath).toBe(keyPath);
    expect([...objectStore.indexNames].sort()).toEqual(indexes);
  });

  it('has no other store', async () => {
    const { store } = await openTestStore();
    expect(store.db.objectStoreNames).toHaveLength(10);
  });
});
