import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import type { FieldDefinition } from '../core/catalogue/types';
import {
  ALIGNMENT_KEY,
  HEADER_ROW,
  ORIENTATION_KEY,
  adjustmentCount,
  defaultHorizontal,
  loadProfile,
  readOrientations,
  resetOrientations,
  resetProfile,
  resolveCell,
  saveProfile,
  setCellStyle,
  setColumnStyle,
  setDensity,
  setOrientation,
  type PrefsStorage,
} from './layoutPrefs';

function memoryStorage(initial: Record<string, string> = {}): PrefsStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

const refusing: PrefsStorage = {
  getItem: () => {
    throw new Error('refusé');
  },
  setItem: () => {
    throw new Error('plein');
  },
  removeItem: () => {
    throw new Error('refusé');
  },
};

describe('orientation preferences', () => {
  it.each([
    ['nothing stored', {}],
    ['unparsable text', { [ORIENTATION_KEY]: '{oops' }],
    ['a non-object', { [ORIENTATION_KEY]: '"landscape"' }],
  ])('reads the defaults with %s', (_, initial) => {
    expect(readOrientations(memoryStorage(initial))).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'landscape',
      contrat: 'portrait',
      derniere: 'portrait',
    });
  });

  it('replaces only the invalid stored values by their defaults', () => {
    const storage = memoryStorage({
      [ORIENTATION_KEY]: JSON.stringify({ fiche: 'paysage', liste: 'portrait' }),
    });
    expect(readOrientations(storage)).toMatchObject({
      fiche: 'portrait',
      liste: 'portrait',
      vierge: 'landscape',
    });
  });

  it('writes all five keys on a change, and a reset brings the defaults back', () => {
    const storage = memoryStorage();
    setOrientation('vierge', 'portrait', storage);
    expect(JSON.parse(storage.data.get(ORIENTATION_KEY) ?? '')).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'portrait',
      contrat: 'portrait',
      derniere: 'portrait',
    });
    setOrientation('fiche', 'landscape', storage);
    expect(readOrientations(storage)).toMatchObject({ fiche: 'landscape', derniere: 'landscape' });
    expect(resetOrientations(storage)).toMatchObject({ vierge: 'landscape', derniere: 'portrait' });
    expect(storage.data.has(ORIENTATION_KEY)).toBe(false);
  });

  it('keeps the new choice for the running screen when the storage refuses', () => {
    expect(readOrientations(refusing).liste).toBe('landscape');
    expect(setOrientation('liste', 'portrait', refusing)).toMatchObject({
      liste: 'portrait',
      derniere: 'portrait',
    });
  });
});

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
    const all = JSON.parse(storage.data.get(ALIGNMENT_KEY) ?? '');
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

/** A field of the catalogue, found by module and key. */
function catalogueField(moduleId: string, cle: string): FieldDefinition {
  const field = moduleById(moduleId).champs.find((f) => f.cle === cle);
  if (!field) throw new Error(`${moduleId}.${cle} is not in the catalogue`);
  return field;
}

const PROJECT_TITLE = catalogueField('module1', 'intitule_projet');
const GRANT = catalogueField('module1', 'enveloppe_accordee');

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
