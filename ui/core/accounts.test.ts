import { describe, expect, it } from 'vitest';
import { permissionsOf, pinDigits, roleLabel } from './accounts';

describe('roles', () => {
  it.each([
    ['proprietaire', 'Propriétaire', [true, true, true, true, true]],
    ['gestionnaire', 'Gestionnaire', [true, true, false, false, true]],
    ['operateur', 'Opérateur', [true, false, false, false, false]],
    ['lecteur', 'Lecteur', [false, false, false, false, false]],
    ['', 'Lecteur', [false, false, false, false, false]],
    ['Proprietaire', 'Lecteur', [false, false, false, false, false]],
    ['toString', 'Lecteur', [false, false, false, false, false]],
    [undefined, 'Lecteur', [false, false, false, false, false]],
  ])('role %j reads as %s with its rights', (role, label, rights) => {
    const p = permissionsOf(role);
    expect(roleLabel(role)).toBe(label);
    expect([
      p.peutEcrire,
      p.peutSupprimer,
      p.peutGererEquipe,
      p.peutGererParametres,
      p.peutVoirAudit,
    ]).toEqual(rights);
  });

  it('hands out copies, so a caller cannot grant rights to everyone', () => {
    permissionsOf('lecteur').peutEcrire = true;
    expect(permissionsOf('lecteur').peutEcrire).toBe(false);
  });
});

describe('PIN field', () => {
  it.each([
    ['a1b2-c3 d4e5f6g7', '123456'],
    ['98765', '98765'],
    ['١٢٣', ''],
  ])('keeps the digits of %j: %j', (typed, kept) => {
    expect(pinDigits(typed)).toBe(kept);
  });
});
