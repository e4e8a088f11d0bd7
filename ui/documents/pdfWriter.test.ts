import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { defaultStructure, type Structure } from '../core/structure';
import { defaultProfile } from './alignmentProfiles';
import type { DocumentDescription } from './documentDescription';
import { listStatement } from './documentKinds';
import { ROBOTO_DIRECTORY } from './fontsPlugin';
import { generatePdf, pdfFileName, preparePdfWriter, setFontSource } from './pdfWriter';
import type { FontSource } from './pdfFonts';

// 1×1 PNG, the smallest image the writer reads.
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const folder = mkdtempSync(join(tmpdir(), 'talvek-pdf-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

const fromDisk: FontSource = async (file) => readFileSync(join(ROBOTO_DIRECTORY, file)).toString('base64');

beforeEach(() => setFontSource(fromDisk));

/** Writes the PDF to disk and reads it back with poppler. */
async function written(description: DocumentDescription) {
  const path = join(folder, `${Math.random().toString(36).slice(2)}.pdf`);
  writeFileSync(path, Buffer.from(await generatePdf(description), 'base64'));
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return {
    pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1]),
    text: (first?: number) =>
      execFileSync('pdftotext', [...(first ? ['-f', String(first), '-l', String(first)] : []), path, '-'], {
        encoding: 'utf8',
      }),
    fonts: () => execFileSync('pdffonts', [path], { encoding: 'utf8' }),
  };
}

function projects(count: number): RecordValues[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `p-${i}`,
    code_projet: `PRO-2026-${String(i + 1).padStart(4, '0')}`,
    intitule_projet: `Forage du village ${i + 1}`,
    nom_bailleur: 'Fondation Eau Vive',
    domaine_action: 'Eau potable & Assainissement',
    beneficiaires_cibles: 100,
    enveloppe_accordee: 250000,
  }));
}

const signed: Structure = {
  ...defaultStructure(),
  nomOrganisme: 'ONG Lumière du Pool',
  apposerSignature: true,
  signatureDataUrl: PNG,
  apposerCachet: true,
  cachetDataUrl: PNG,
  afficherLogo: true,
  logoDataUrl: PNG,
};

describe('PDF documents read back', () => {
  it('lays a 100-row list over several pages: heading row on each, totals and numbering', async () => {
    const description = listStatement(
      moduleById('module1'),
      projects(100),
      signed,
      'portrait',
      defaultProfile(),
    );
    const pdf = await written(description);
    expect(pdf.pages).toBeGreaterThanOrEqual(3);
    expect(pdf.text(1)).toContain('ÉTAT — PROJETS, CONVENTIONS & BAILLEURS');
    for (let page = 1; page <= pdf.pages; page++) {
      const text = pdf.text(page);
      expect(text).toMatch(/Code\s+convention/);
      expect(text).toContain(`A4 Portrait · Page ${page} sur ${pdf.pages}`);
    }
    const last = pdf.text(pdf.pages);
    expect(last).toContain('TOTAL (100)');
    expect(last).toContain('25 000 000 FCFA');
    expect(last).toContain('Signature importée');
    expect(pdf.text(2)).toContain(`Page 2 sur ${pdf.pages}`);
    const fonts = pdf.fonts();
    for (const face of ['Roboto-Regular', 'Roboto-Medium', 'Roboto-Italic']) {
      expect(fonts).toMatch(new RegExp(`${face} +CID TrueType +Identity-H +yes`));
    }
  });

  it('makes one page from a description with nothing but its title', async () => {
    const pdf = await written({
      titre: 'Note interne',
      dateDocument: '20/11/2026',
      structure: defaultStructure(),
      entetes: [],
      lignes: [],
      signable: false,
      orientation: 'landscape',
    });
    expect(pdf.pages).toBe(1);
    expect(pdf.text()).toContain('NOTE INTERNE');
    expect(pdf.text()).toContain('A4 Paysage · Page 1 sur 1');
  });

  it('fails the whole document on an image the writer cannot read', async () => {
    // PNG by its type, not by its bytes.
    const broken = 'data:image/png;base64,AAAAAAAAAAAAAAAA';
    await expect(
      generatePdf({
        titre: 'Logo illisible',
        dateDocument: '20/11/2026',
        structure: { ...defaultStructure(), afficherLogo: true, logoDataUrl: broken },
        entetes: [],
        lignes: [],
        signable: false,
      }),
    ).rejects.toThrow();
  });

  it('prints with Regular in place of a missing face, and retries a failed font load', async () => {
    const italicMissing: FontSource = async (file) => (file.includes('Italic') ? null : fromDisk(file));
    setFontSource(async () => {
      throw new Error('hors ligne');
    });
    const description = listStatement(
      moduleById('module1'),
      projects(1),
      signed,
      'landscape',
      defaultProfile(),
    );
    await expect(generatePdf(description)).rejects.toThrow('Police Roboto introuvable');
    setFontSource(italicMissing);
    const pdf = await written(description);
    expect(pdf.text()).toContain('Signature importée');
    expect(pdf.fonts()).not.toContain('Italic');
  });

  it('lets a document load the writer again after a preparation failed, even one asked during it', async () => {
    let calls = 0;
    // The four faces of the first load are missing; later loads find them.
    setFontSource(async (file) => (++calls <= 4 ? null : fromDisk(file)));
    const failed = preparePdfWriter();
    const description = listStatement(
      moduleById('module1'),
      projects(2),
      signed,
      'landscape',
      defaultProfile(),
    );
    const pdf = await written(description);
    await expect(failed).resolves.toBeUndefined();
    expect(pdf.text()).toContain('PRO-2026-0002');
    await expect(preparePdfWriter()).resolves.toBeUndefined();
    expect((await written(description)).pages).toBe(pdf.pages);
  });
});

describe('PDF file names', () => {
  it.each([
    ['module1-portrait-1', 'module1-portrait-1.pdf'],
    ['Synthese-ong-portrait.pdf', 'Synthese-ong-portrait.pdf'],
    ['Rapport.PDF', 'Rapport.PDF'],
  ])('%s is saved as %s', (name, expected) => {
    expect(pdfFileName(name)).toBe(expected);
  });
});
