import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { sheetLayout } from './recordSheet';

describe('record view grid', () => {
  it('pairs short fields within each run and widens the odd last one and the long ones', () => {
    const m1 = moduleById('module1');
    const layout = sheetLayout(m1, { ...m1.exemples[0], intitule_projet: 'Court' }, 'FCFA');
    const widths = layout.map((item) => `${item.field.cle}${item.pleineLargeur ? ' *' : ''}`);
    expect(widths).toEqual([
      'code_projet',
      'date_demarrage',
      'intitule_projet *',
      'nom_bailleur *',
      'domaine_action *',
      'zone_intervention',
      'beneficiaires_cibles',
      'enveloppe_accordee',
      'statut',
      'observations *',
    ]);
    expect(layout.find((i) => i.field.cle === 'enveloppe_accordee')?.texte).toBe('18 500 000 FCFA');
  });

  it('widens a lone short field between two long ones', () => {
    const m1 = moduleById('module1');
    const layout = sheetLayout(m1, { ...m1.exemples[0] }, 'FCFA');
    expect(layout.find((i) => i.field.cle === 'intitule_projet')?.pleineLargeur).toBe(true);
    expect(layout.slice(0, 2).map((i) => i.pleineLargeur)).toEqual([false, false]);
  });
});
