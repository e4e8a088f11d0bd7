import { describe, expect, it } from 'vitest';
import { PROJECTS, storedRecord } from '../test/records';
import { comparisonRows, conflictHeading, conflictVersion, moduleName } from './conflictView';

describe('conflict sheet', () => {
  it.each([
    [3, 'Conflit de synchronisation (3 restants)'],
    [2, 'Conflit de synchronisation (2 restants)'],
    [1, 'Conflit de synchronisation (1 restant)'],
  ])('heads %i waiting conflicts as %s', (n, text) => {
    expect(conflictHeading(n)).toBe(text);
  });

  it('compares business fields only, labelled, with the differing ones marked', () => {
    const local = storedRecord('r1', { statut: 'En exécution', observations: null, note_locale: 'a' });
    const distant = storedRecord('r1', { statut: 'Clôturé', op_uuid: 'autre', modifie_le: 'x', ajout: 4 });
    delete distant.observations;
    const rows = comparisonRows({ table: PROJECTS, id: 'r1', local, distant, source: 'paquet' });
    expect(rows.map((r) => r.key)).not.toContain('op_uuid');
    expect(rows.filter((r) => r.differs).map((r) => [r.label, r.local, r.distant])).toEqual([
      ['Statut', 'En exécution', 'Clôturé'],
      ['note_locale', 'a', '—'],
      ['ajout', '—', '4'],
    ]);
    expect(rows.find((r) => r.key === 'observations')).toMatchObject({
      local: '—',
      distant: '—',
      differs: false,
    });
    expect(rows.at(-1)?.key).toBe('ajout');
  });

  it('names an unknown table by itself and reads a missing version as 1', () => {
    expect(moduleName('table_inconnue')).toBe('table_inconnue');
    expect(moduleName(PROJECTS)).toBe('Projets, Conventions & Bailleurs');
    expect(conflictVersion({})).toBe(1);
    expect(conflictVersion({ version_enregistrement: 4 })).toBe(4);
  });
});
