import { describe, expect, it } from 'vitest';
import { CATALOGUE, moduleById } from '../core/catalogue/catalogue';
import { defaultStructure } from '../core/structure';
import { firstDocumentName, helpGuide, requiredFieldLabels } from './helpGuide';

const base = moduleById('module1');
const bare = {
  ...base,
  champs: base.champs.map((f) => ({ ...f, obligatoire: false })),
  documents: [],
};

describe('help topics and guide', () => {
  it('lists the required fields, or the first four fields of a module without any', () => {
    expect(requiredFieldLabels(base)).toHaveLength(base.champs.filter((f) => f.obligatoire).length);
    expect(requiredFieldLabels(bare)).toEqual(base.champs.slice(0, 4).map((f) => f.libelle));
  });

  it('names a missing document "Document A4" on screen and "Pièce A4" in the guide', () => {
    expect(firstDocumentName(bare, 'Document A4')).toBe('Document A4');
    const guide = helpGuide([bare], defaultStructure(), 'portrait');
    expect(guide.sections?.[3]?.paragraphes[0]).toBe('Document officiel associé : Pièce A4.');
  });

  it('opens with the three numbered framed sections, then one section per module', () => {
    const guide = helpGuide(CATALOGUE, defaultStructure(), 'portrait', new Date('2026-11-20T10:00:00Z'));
    expect(guide).toMatchObject({
      titre: "Guide d'utilisation hors ligne — TALVEK Ombrel Pro",
      sousTitre: 'Manuel pratique pas-à-pas · Version 2.1.0',
      reference: 'AIDE-ONG',
      dateDocument: '20/11/2026',
      signable: false,
    });
    expect(guide.sections?.map((s) => s.encadre ?? 'aucun')).toEqual([
      ...Array(3).fill('simple'),
      ...Array(CATALOGUE.length).fill('aucun'),
    ]);
    expect(guide.sections?.slice(0, 3).map((s) => s.titre)).toEqual([
      '1. Travail 100 % hors ligne et données sur votre appareil',
      '2. Mises à jour ponctuelles sans perte de données',
      '3. Sauvegardes chiffrées et verrouillage par code PIN',
    ]);
    expect(guide.sections?.[3]?.titre).toBe('Module : Projets, Conventions & Bailleurs (Projet financé)');
    expect(guide.sections?.[3]?.paragraphes[1]).toBe(
      `Champs principaux : ${base.champs
        .slice(0, 6)
        .map((f) => f.libelle)
        .join(', ')}.`,
    );
  });
});
