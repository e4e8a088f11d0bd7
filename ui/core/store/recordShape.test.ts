import { describe, expect, it } from 'vitest';
import { CATALOGUE } from '../catalogue/catalogue';
import { PROJECTS, storedRecord } from '../../test/records';
import { checkRecordShape, MAX_TEXT_LENGTH, plainRecord, plainValue } from './recordShape';

describe('the record shape', () => {
  it('accepts every example record of the catalogue with its envelope', () => {
    const envelope = {
      op_uuid: 'op',
      version_enregistrement: 1,
      cree_le: '',
      modifie_le: '',
      est_exemple: true,
      est_formation: false,
    };
    for (const m of CATALOGUE)
      for (const [i, example] of m.exemples.entries())
        expect(
          checkRecordShape(m.table, { id: `ex-${m.id}-${i + 1}`, ...example, ...envelope }),
        ).toMatchObject({ ok: true });
  });

  it.each([
    ['an array', [1, 2], "n'est pas un objet"],
    ['null', null, "n'est pas un objet"],
    ['no id', { ...storedRecord('a'), id: '' }, "n'a pas d'identifiant"],
    [
      'a nested value',
      storedRecord('a', { intitule_projet: { toString: 0 } }),
      '« intitule_projet » doit contenir',
    ],
    ['an array value', storedRecord('a', { observations: ['a'] }), '« observations » doit contenir'],
    ['an infinite number', storedRecord('a', { enveloppe_accordee: Infinity }), '« enveloppe_accordee »'],
    ['an unknown field', storedRecord('a', { amphi: 'B12' }), "« amphi » n'existe pas"],
    ['a field of another module', storedRecord('a', { code_activite: 'A' }), '« code_activite »'],
    ['a text too long', storedRecord('a', { observations: 'x'.repeat(MAX_TEXT_LENGTH + 1) }), 'dépasse'],
  ])('refuses %s with a sentence naming the fault', (_case, value, part) => {
    const verdict = checkRecordShape(PROJECTS, value);
    expect(verdict.ok).toBe(false);
    expect(verdict.ok ? '' : verdict.message).toContain(part);
  });

  it('accepts a text of exactly the longest length, and refuses an unknown store', () => {
    expect(
      checkRecordShape(PROJECTS, storedRecord('a', { observations: 'x'.repeat(MAX_TEXT_LENGTH) })).ok,
    ).toBe(true);
    // Counted in characters, as the network server counts them: an emoji is one.
    expect(
      checkRecordShape(PROJECTS, storedRecord('a', { observations: '😀'.repeat(MAX_TEXT_LENGTH) })).ok,
    ).toBe(true);
    expect(checkRecordShape('comptes', storedRecord('a')).ok).toBe(false);
  });

  it('reads the values of a record from an earlier build as text', () => {
    const odd = storedRecord('a', { intitule_projet: { toString: 0 }, observations: [1, 'b'] });
    const plain = plainRecord(odd);
    expect(plain.intitule_projet).toBe('{"toString":0}');
    expect(plain.observations).toBe('[1,"b"]');
    expect(plain.code_projet).toBe(odd.code_projet);
    const fine = storedRecord('b');
    expect(plainRecord(fine)).toBe(fine);
    expect(plainValue(undefined)).toBe('');
    expect(plainValue(NaN)).toBe('NaN');
  });
});
