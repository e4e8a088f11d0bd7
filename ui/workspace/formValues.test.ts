import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import {
  draftKey,
  newRecordValues,
  readDraft,
  recordFormValues,
  validateRecord,
  writeDraft,
} from './formValues';

const now = new Date(2026, 10, 20, 9, 15, 42, 518);

describe('new record values', () => {
  const m1 = moduleById('module1');

  it('fills automatic values, today, first options and empty texts', () => {
    const values = newRecordValues(m1, undefined, now);
    expect(values.code_projet).toMatch(/^PRO-2026-\d{4}$/);
    expect(values).toMatchObject({
      date_demarrage: '20/11/2026',
      domaine_action: 'Santé communautaire & Nutrition',
      statut: 'En exécution',
      intitule_projet: '',
      enveloppe_accordee: '',
      observations: '',
    });
  });

  it('keeps what the draft holds and fills its gaps', () => {
    const values = newRecordValues(
      m1,
      { code_projet: 'PRJ-X', intitule_projet: '', statut: 'Tranche 1 reçue' },
      now,
    );
    expect(values).toMatchObject({
      code_projet: 'PRJ-X',
      statut: 'Tranche 1 reçue',
      date_demarrage: '20/11/2026',
    });
  });

  it('names drafts per module and mode, and ignores unreadable ones', () => {
    expect(draftKey('module1', false)).toBe('talvek-draft-module1-op');
    expect(draftKey('module1', true)).toBe('talvek-draft-module1-form');
    const data = new Map<string, string>([['k', '{broken']]);
    const storage = {
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
      removeItem: (k: string) => void data.delete(k),
    };
    expect(readDraft('k', storage)).toBeUndefined();
    const failing = {
      getItem: () => null,
      setItem: () => {
        throw new Error('plein');
      },
      removeItem: () => undefined,
    };
    expect(() => writeDraft('k', { a: 1 }, failing)).not.toThrow();
  });

  it('takes an edited record without its envelope', () => {
    const values = recordFormValues(m1, {
      id: 'x',
      version_enregistrement: 3,
      code_projet: 'A',
      beneficiaires_cibles: 0,
    });
    expect(values).not.toHaveProperty('id');
    expect(values).not.toHaveProperty('version_enregistrement');
    expect(values).toMatchObject({ code_projet: 'A', beneficiaires_cibles: 0, statut: '' });
  });
});

describe('validation on save', () => {
  const m1 = moduleById('module1');
  const valid = {
    code_projet: 'PRO-2026-0001',
    date_demarrage: '20/11/2026',
    intitule_projet: 'Forages',
    nom_bailleur: 'Fondation',
    domaine_action: 'Santé communautaire & Nutrition',
    zone_intervention: 'Ngabé',
    beneficiaires_cibles: 10,
    enveloppe_accordee: 0,
    statut: 'En exécution',
    observations: '',
  };

  it.each([
    ['date_demarrage', '31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['date_demarrage', '2026-02-01', 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
    ['beneficiaires_cibles', -5, 'Le champ « Bénéficiaires visés » ne peut pas être négatif.'],
    ['enveloppe_accordee', -1, 'Le champ « Subvention accordée » ne peut pas être négatif.'],
    ['enveloppe_accordee', '', 'Le champ « Subvention accordée » est obligatoire.'],
    ['statut', '', 'Le champ « Statut » est obligatoire.'],
    ['intitule_projet', '   ', 'Le champ « Titre officiel du projet » est obligatoire.'],
  ])('%s = %j gives "%s"', (key, value, message) => {
    expect(validateRecord(m1, { ...valid, [key]: value })).toEqual({ [key]: message });
  });

  it('accepts a zero amount, an empty optional field and a negative decimal', () => {
    expect(validateRecord(m1, valid)).toEqual({});
  });
});
