import { describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { JournalEntry } from '../core/store/journal';
import { defaultStructure } from '../core/structure';
import { defaultProfile, setColumnStyle } from './alignmentProfiles';
import { blankForm, listColumns, listStatement, moduleDocumentFileName, recordSheet } from './documentKinds';
import { auditJournalStatement, SHELL_DOCUMENT_FILES, summaryReport } from './shellDocuments';

const PROJECTS = moduleById('module1');
const FINANCE = moduleById('module5');
const structure = { ...defaultStructure(), nomOrganisme: 'ONG Lumière' };
const NOW = new Date(2026, 10, 20);

/** A module whose list has no amount column. */
const PLAIN: ModuleDefinition = {
  ...PROJECTS,
  champs: PROJECTS.champs.filter((f) => f.type !== 'montant'),
  colonnes: [
    'code_projet',
    'intitule_projet',
    'nom_bailleur',
    'domaine_action',
    'statut',
    'zone_intervention',
  ],
};

describe('list statement', () => {
  it.each([
    ['portrait', 6],
    ['landscape', 9],
  ] as const)('prints %s columns: %i', (orientation, count) => {
    const columns = listColumns(PROJECTS, orientation);
    expect(columns).toHaveLength(count);
    expect(columns.some((f) => f.type === 'textarea')).toBe(false);
  });

  it('totals the amount columns with the record count in the first cell', () => {
    const records = [
      { id: 'a', code_projet: 'P-1', enveloppe_accordee: 1000 },
      { id: 'b', code_projet: 'P-2', enveloppe_accordee: 'n/a' },
      { id: 'c', code_projet: 'P-3', enveloppe_accordee: '2 500' },
    ];
    const description = listStatement(PROJECTS, records, structure, 'portrait', defaultProfile(), NOW);
    expect(description.titre).toBe('État — Projets, Conventions & Bailleurs');
    expect(description.ligneTotaux).toEqual(['TOTAL (3)', '', '', '', '', '3 500 FCFA']);
    expect(description.reference).toBeUndefined();
  });

  it('has no totals row when no printed column is an amount', () => {
    const description = listStatement(
      PLAIN,
      [{ id: 'a', code_projet: 'P-1' }],
      structure,
      'portrait',
      defaultProfile(),
    );
    expect(description.ligneTotaux).toBeUndefined();
  });

  it('takes the alignment profile: heading and cell styles, column alignments and density', () => {
    let profile = setColumnStyle(defaultProfile(), 'nom_bailleur', { h: 'center', v: 'top' });
    profile = { ...profile, densiteGlobale: 'compact' };
    const description = listStatement(PROJECTS, [{ id: 'r1' }], structure, 'portrait', profile);
    expect(description.alignements).toEqual(['center', 'left', 'center', 'left', 'right', 'right']);
    expect(description.alignementsCellules?.[0]?.[2]).toEqual({ h: 'center', v: 'top', pad: 'compact' });
    expect(description.densiteTableau).toBe('compact');
  });

  it.each([
    ['a value', { id: 'abcdefgh-1234', code_projet: 'P-7' }, 'P-7'],
    ['no value at all', { id: 'abcdefgh-1234' }, 'abcdefgh'],
    ['an empty text', { id: 'abcdefgh-1234', code_projet: '' }, ''],
  ])('gives a single record with %s in its first column the reference %j', (_, record, reference) => {
    expect(listStatement(PROJECTS, [record], structure, 'portrait', defaultProfile()).reference).toBe(
      reference,
    );
    expect(recordSheet(PROJECTS, record, structure, 'portrait').reference).toBe(reference);
  });
});

describe('record sheet', () => {
  it('has one box per field, amounts marked, long values and long texts across the width', () => {
    const record: RecordValues = {
      id: 'r1',
      code_projet: 'P-1',
      intitule_projet: 'x'.repeat(49),
      nom_bailleur: 'x'.repeat(48),
      enveloppe_accordee: 18500000,
    };
    const sheet = recordSheet(PROJECTS, record, structure, 'landscape', NOW);
    expect(sheet.sousTitre).toBe(
      'Projets, Conventions & Bailleurs — Document officiel Paysage (A4 horizontal)',
    );
    expect(sheet.pairesFiche).toHaveLength(PROJECTS.champs.length);
    const byLabel = Object.fromEntries((sheet.pairesFiche ?? []).map((p) => [p.libelle, p]));
    expect(byLabel['Titre officiel du projet']?.pleineLargeur).toBe(true);
    expect(byLabel['Bailleur / Partenaire financier']?.pleineLargeur).toBe(false);
    expect(byLabel['Subvention accordée (FCFA)']).toMatchObject({
      valeur: '18 500 000 FCFA',
      estMontant: true,
    });
    expect(byLabel['Date démarrage']?.valeur).toBe('—');
    expect(sheet.pairesFiche?.at(-1)?.pleineLargeur).toBe(true);
    expect(sheet).toMatchObject({ signable: true, entetes: [], dateDocument: '20/11/2026' });
  });
});

describe('blank form', () => {
  it.each([
    ['portrait', 12, 5],
    ['landscape', 10, 8],
  ] as const)(
    'in %s has %i numbered rows and at most %i field columns, computed fields left out',
    (orientation, rows, fields) => {
      const form = blankForm(FINANCE, structure, orientation);
      expect(form.lignes).toHaveLength(rows);
      expect(form.entetes).toHaveLength(fields + 3);
      expect(form.entetes).not.toContain('Reliquat sur ligne');
      expect(form.entetes.slice(-2)).toEqual(['Reporté', 'Réf. app']);
      expect(form.lignes[rows - 1]).toEqual([String(rows), ...Array(fields).fill(''), '[ ]', '']);
      expect(form.signable).toBe(false);
    },
  );
});

describe('file names', () => {
  it.each([
    ['fiche', 'portrait', 1797170287550, 'module1-portrait-1797170287550.pdf'],
    ['liste', 'landscape', undefined, 'module1-landscape.pdf'],
    ['vierge', 'landscape', 17, 'fiche-vierge-module1-landscape-17.pdf'],
    ['vierge', 'portrait', undefined, 'fiche-vierge-module1-portrait.pdf'],
  ] as const)('%s in %s (time %s) is %s', (kind, orientation, time, name) => {
    expect(moduleDocumentFileName(kind, 'module1', orientation, time)).toBe(name);
  });

  it('names the shell documents with the short code', () => {
    expect(SHELL_DOCUMENT_FILES.synthese('portrait')).toBe('Synthese-ong-portrait.pdf');
    expect(SHELL_DOCUMENT_FILES.journal('landscape')).toBe('Journal-Audit-SHA256-ong-landscape.pdf');
    expect(SHELL_DOCUMENT_FILES.equipe('portrait')).toBe('Equipe-WiFi-ong-portrait.pdf');
  });
});

describe('shell documents', () => {
  it('counts examples in the summary but figures without them once a real record exists; training nowhere', () => {
    const records = [
      { id: '1', est_exemple: true, enveloppe_accordee: 5000, statut: 'En exécution' },
      { id: '2', est_exemple: false, enveloppe_accordee: 700, statut: 'Clôturé & Audité' },
      { id: '3', est_formation: true, enveloppe_accordee: 99999, statut: 'En exécution' },
    ];
    const report = summaryReport([{ module: PROJECTS, records }], structure, false);
    expect(report.lignes[0]?.slice(0, 3)).toEqual([
      'Projets, Conventions & Bailleurs',
      'Projet financé',
      '2',
    ]);
    expect(report.lignes[0]?.[3]).toBe(
      'Total subvention accordée : 700 FCFA · Projets (En exécution) : 0 · Total projets : 1',
    );
    expect(report.ligneTotaux).toEqual(['TOTAL GÉNÉRAL', '', '2', '']);
    expect(report.pairesFiche?.map((p) => p.valeur)).toEqual(['ONG Lumière', 'Local', '2 dossier(s)']);
  });

  it('prints journal times to the second and fingerprints of 16 characters', () => {
    const entry = {
      horodatage: '2026-11-20T09:15:42.518Z',
      utilisateur: 'proprietaire',
      action: 'CREATION',
      cible: 'projets_conventions_ong',
      hash_courant: 'ab'.repeat(32),
    } as JournalEntry;
    const statement = auditJournalStatement([entry], structure, undefined);
    expect(statement.lignes[0]).toEqual([
      '2026-11-20 09:15:42',
      'proprietaire',
      'CREATION',
      'projets_conventions_ong',
      'abababababababab',
    ]);
    expect(statement.sousTitre).toBe('1 opération(s) horodatées et scellées');
    expect(statement.orientation).toBe('landscape');
  });
});
