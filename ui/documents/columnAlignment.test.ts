import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import type { FieldDefinition } from '../core/catalogue/types';
import { defaultHorizontal } from './columnAlignment';

/** A field of the catalogue, found by module and key. */
function catalogueField(moduleId: string, cle: string): FieldDefinition {
  const field = moduleById(moduleId).champs.find((f) => f.cle === cle);
  if (!field) throw new Error(`${moduleId}.${cle} is not in the catalogue`);
  return field;
}

describe('default horizontal alignment', () => {
  it.each([
    ['module1', 'enveloppe_accordee', 'right'],
    ['module1', 'beneficiaires_cibles', 'right'],
    ['module5', 'reste_a_payer', 'right'],
    ['module1', 'date_demarrage', 'center'],
    ['module1', 'statut', 'center'],
    ['module1', 'code_projet', 'center'],
    ['module4', 'matricule_ressource', 'center'],
    ['module1', 'intitule_projet', 'left'],
    ['module1', 'nom_bailleur', 'left'],
    ['module3', 'profil_cible', 'left'],
  ])('%s.%s aligns %s', (moduleId, cle, expected) => {
    expect(defaultHorizontal(catalogueField(moduleId, cle))).toBe(expected);
  });

  it.each<[Pick<FieldDefinition, 'type' | 'alignement'>, string]>([
    [{ type: 'decimal' }, 'right'],
    [{ type: 'date' }, 'center'],
    [{ type: 'calcule' }, 'left'],
    [{ type: 'texte' }, 'left'],
    [{ type: 'select' }, 'left'],
    [{ type: 'texte', alignement: 'center' }, 'center'],
    [{ type: 'montant', alignement: 'left' }, 'left'],
  ])('its declaration, else its type, places a field: %j aligns %s', (field, expected) => {
    expect(defaultHorizontal(field)).toBe(expected);
  });
});
