import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { readStructure } from '../core/structure';
import { defaultProfile } from '../documents/layoutPrefs';
import type { WorkspaceDocumentRequest } from '../workspace/screenContract';
import { moduleDocument } from './openDocument';

const module = moduleById('module1');

function request(titre: string): WorkspaceDocumentRequest {
  return {
    genre: 'liste',
    action: 'apercu',
    titre,
    module,
    enregistrements: [{ id: 'a', code_projet: 'PRO-1' }],
    orientation: 'landscape',
    profilAlignement: defaultProfile(),
    devise: 'FCFA',
    changerOrientation: () => undefined,
  };
}

describe('module documents', () => {
  it.each([`État — ${module.nom}`, `${module.nom} — Sélection (2)`])(
    'keeps the title the screen gave the list statement: %s',
    (titre) => {
      const opened = moduleDocument(request(titre), readStructure(undefined));
      expect(opened.describe('landscape').titre).toBe(titre);
      expect(opened.describe('portrait').titre).toBe(titre);
    },
  );
});
