import { describe, expect, it } from 'vitest';
import { appendJournal } from '../core/store/journal';
import { moduleById } from '../core/catalogue/catalogue';
import { defaultStructure, readStructure } from '../core/structure';
import { defaultProfile } from '../documents/alignmentProfiles';
import { openTestStore } from '../test/store';
import type { WorkspaceDocumentRequest } from '../workspace/screenContract';
import type { ShellDocumentRequest } from '../documents/documentRequests';
import type { OpenDocument } from '../documents/documentRequests';
import { moduleDocument, shellDocument, shellDocumentActions } from './openDocument';

const JOURNAL: ShellDocumentRequest = {
  genre: 'journal',
  nomBaseFichier: 'Journal-Audit-SHA256-ong',
  orientation: 'landscape',
};

describe('the journal statement', () => {
  it('holds the entries the journal screen lists, the newest first, not the whole journal', async () => {
    const { store, clock } = await openTestStore();
    for (let i = 0; i < 100; i++) {
      await appendJournal(store, 'awa', 'CONNEXION', `cible-${i}`, '');
      clock.advance(1000);
    }
    const opened = await shellDocument(JOURNAL, { store, structure: defaultStructure(), accounts: [] });
    const rows = opened.describe('landscape').lignes;
    expect(rows).toHaveLength(80);
    expect(rows[0]?.[3]).toBe('cible-99');
    expect(rows[79]?.[3]).toBe('cible-20');
  });
});

describe('shell document actions', () => {
  it('answer why a document could not be prepared, for a preview and for a print', async () => {
    const { store } = await openTestStore();
    store.db.close(); // every read now fails
    const shown: OpenDocument[] = [];
    const actions = shellDocumentActions(
      () => ({ store, structure: defaultStructure(), accounts: [] }),
      (opened) => shown.push(opened),
      () => 0,
    );
    const preview = await actions.preview(JOURNAL);
    expect(preview.ok).toBe(false);
    expect(preview.message).toMatch(/^Le document n'a pas pu être préparé : ./);
    const print = await actions.print(JOURNAL);
    expect(print.ok).toBe(false);
    expect(print.message).toMatch(/^Erreur d'impression : ./);
    expect(shown).toEqual([]);
  });

  it('drop a document that is ready only after the session was locked', async () => {
    const { store } = await openTestStore();
    let locks = 0;
    const shown: OpenDocument[] = [];
    const actions = shellDocumentActions(
      () => ({ store, structure: defaultStructure(), accounts: [] }),
      (opened) => shown.push(opened),
      () => locks,
    );
    const asked = actions.preview({ ...JOURNAL, genre: 'equipe' });
    locks += 1;
    expect((await asked).ok).toBe(true);
    expect(shown).toEqual([]);
  });
});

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
