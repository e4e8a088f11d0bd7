import { describe, expect, it } from 'vitest';
import { memoryStorage, type KeyValueStorage } from '../core/storage';
import {
  ALIGNMENT_KEY,
  HEADER_ROW,
  adjustmentCount,
  loadProfile,
  resetProfile,
  resolveCell,
  saveProfile,
  setCellStyle,
  setColumnStyle,
  setDensity,
} from './alignmentProfiles';

const fail = (): never => {
  throw new Error('refusé');
};
const refusing: KeyValueStorage = { getItem: fail, setItem: fail, removeItem: fail };

describe('alignment profiles', () => {
  it('drops the values that are not allowed when a stored profile is read', () => {
    const storage = memoryStorage({
      [ALIGNMENT_KEY]: JSON.stringify({
        module1: {
          densiteGlobale: 'large',
          colonnes: { montant: { h: 'middle', v: 'top' } },
          cellules: { 'a::b': {} },
        },
        module2: 'texte',
      }),
    });
    expect(loadProfile('module1', storage)).toEqual({
      densiteGlobale: 'normal',
      colonnes: { montant: { v: 'top' } },
      cellules: {},
    });
    expect(loadProfile('module2', storage)).toEqual({ densiteGlobale: 'normal', colonnes: {}, cellules: {} });
    expect(loadProfile('module3', refusing)).toEqual({
      densiteGlobale: 'normal',
      colonnes: {},
      cellules: {},
    });
  });

  it('saves one module without touching the others, and a reset leaves an emptied entry', () => {
    const storage = memoryStorage({
      [ALIGNMENT_KEY]: JSON.stringify({ module2: { densiteGlobale: 'compact' } }),
    });
    let profile = setColumnStyle(loadProfile('module1', storage), 'code_projet', { h: 'right' });
    profile = saveProfile('module1', setCellStyle(profile, 'r1', 'code_projet', { pad: 'confort' }), storage);
    expect(loadProfile('module1', storage)).toEqual(profile);
    expect(loadProfile('module2', storage).densiteGlobale).toBe('compact');
    resetProfile('module1', storage);
    const all = JSON.parse(storage.dump()[ALIGNMENT_KEY] ?? '');
    expect(all.module1).toEqual({ densiteGlobale: 'normal', colonnes: {}, cellules: {} });
    expect(all.module2.densiteGlobale).toBe('compact');
    expect(() => saveProfile('module1', profile, refusing)).not.toThrow();
  });

  it('counts cells, columns and a density other than normal', () => {
    let profile = setDensity(loadProfile('module1', memoryStorage()), 'confort');
    expect(adjustmentCount(profile)).toBe(1);
    profile = setColumnStyle(profile, 'statut', { v: 'top' });
    profile = setCellStyle(profile, HEADER_ROW, 'statut', { h: 'left' });
    profile = setCellStyle(profile, HEADER_ROW, 'statut', { v: 'bottom' });
    expect(profile.cellules).toEqual({ '__header__::statut': { h: 'left', v: 'bottom' } });
    expect(adjustmentCount(profile)).toBe(3);
  });
});

const PROJECT_TITLE = { cle: 'intitule_projet', type: 'texte' } as const;
const GRANT = { cle: 'enveloppe_accordee', type: 'montant' } as const;

describe('resolving a cell', () => {
  it('takes the cell first, then the column, then the defaults, header included', () => {
    let profile = setDensity(loadProfile('module1', memoryStorage()), 'compact');
    expect(resolveCell(profile, 'r1', GRANT)).toEqual({
      h: 'right',
      v: 'middle',
      pad: 'compact',
    });
    profile = setCellStyle(profile, 'r1', 'intitule_projet', { h: 'center' });
    profile = setColumnStyle(profile, 'intitule_projet', { h: 'right', pad: 'confort' });
    expect(resolveCell(profile, 'r1', PROJECT_TITLE)).toEqual({
      h: 'center',
      v: 'middle',
      pad: 'confort',
    });
    expect(resolveCell(profile, 'r2', PROJECT_TITLE)).toEqual({
      h: 'right',
      v: 'middle',
      pad: 'confort',
    });
    profile = setCellStyle(profile, HEADER_ROW, 'intitule_projet', { v: 'bottom' });
    expect(resolveCell(profile, HEADER_ROW, PROJECT_TITLE).v).toBe('bottom');
    expect(resolveCell(profile, 'r1', PROJECT_TITLE).v).toBe('middle');
  });
});
