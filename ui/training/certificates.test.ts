import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { defaultIssuer } from '../core/issuer';
import { defaultStructure } from '../core/structure';
import { ROBOTO_DIRECTORY } from '../documents/fontsPlugin';
import { renderCertificatePrintPage } from '../documents/certificatePrintPage';
import { generatePdf, setFontSource } from '../documents/pdfWriter';
import type { Orientation } from '../documents/orientationPrefs';
import { certificateDescription, diploma, evaluationDocument, moduleCertificate } from './certificates';

const folder = process.env.TALVEK_CERTIFICATS ?? mkdtempSync(join(tmpdir(), 'talvek-cert-'));
afterAll(() => {
  if (!process.env.TALVEK_CERTIFICATS) rmSync(folder, { recursive: true, force: true });
});
beforeEach(() =>
  setFontSource(async (file) => readFileSync(join(ROBOTO_DIRECTORY, file)).toString('base64')),
);

const now = new Date('2026-11-20T09:15:42.518Z');
const module2 = moduleById('module2');
const result = {
  note: 16,
  date_reussite: '12/11/2026',
  date_delivrance: '12/11/2026',
  reference: 'CERT-ONG-MODULE2-4821',
};

/** Writes the PDF and reads it back with poppler: page count and text in layout order. */
async function readBack(
  name: string,
  orientation: Orientation,
  block = moduleCertificate(module2, 'Awa Mbemba', result, defaultIssuer(), now),
) {
  const path = join(folder, `${name}.pdf`);
  const description = certificateDescription(block, defaultStructure(), orientation);
  writeFileSync(path, Buffer.from(await generatePdf(description), 'base64'));
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1]);
  const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  return { pages, text, path };
}

describe('certificate PDF', () => {
  it('prints the learner, module, mark, reference and issuer on one page', async () => {
    const { pages, text } = await readBack('certificat-module2', 'portrait');
    expect(pages).toBe(1);
    for (const expected of [
      'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
      'Décerné à',
      'Awa Mbemba',
      '« Activités Terrain & Missions Village »',
      'avec la note vérifiée de 16/20 (seuil requis : 14/20).',
      'Réf. : CERT-ONG-MODULE2-4821',
      'Réussite : 12/11/2026',
      'Module validé',
      'Activités Terrain & Missions Village — Note 16/20',
      '12/11/2026 / 12/11/2026',
      'Fait à Brazzaville, le 12/11/2026',
      'POUR TALVEK',
      'Réf. CERT-ONG-MODULE2-4821 · Page 1 sur 1',
    ]) {
      expect(text).toContain(expected);
    }
  });

  it('gives the diploma its own title and whole-course wording, in landscape too', async () => {
    const { pages, text } = await readBack(
      'diplome-paysage',
      'landscape',
      diploma('Awa Mbemba', defaultIssuer(), now),
    );
    expect(pages).toBe(1);
    expect(text).toContain('DIPLÔME OFFICIEL TALVEK DE FIN DE FORMATION');
    expect(text).toContain(
      "l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier TALVEK Ombrel Pro (v2.1.0).",
    );
    expect(text).toContain('Intégralité des 5 modules métier');
    expect(text).toContain('Réf. DIPL-ONG-2518 · Page 1 sur 1');
  });

  it('fills a result without stored values: 16/20, today and the fixed reference', () => {
    expect(moduleCertificate(module2, 'Awa', undefined, defaultIssuer(), now)).toMatchObject({
      note: 16,
      dateReussite: '20/11/2026',
      dateDelivrance: '20/11/2026',
      reference: 'CERT-ONG-MODULE2',
    });
  });
});

describe('certificate print page', () => {
  it('escapes the learner and ends the module sentence at the mark', () => {
    const block = moduleCertificate(module2, 'Awa <b>"Mbemba"</b>', result, defaultIssuer(), now);
    const html = renderCertificatePrintPage(block, 'landscape');
    expect(html).toContain('Awa &lt;b&gt;&quot;Mbemba&quot;&lt;/b&gt;');
    expect(html).not.toContain('<b>');
    expect(html).toContain('avec la note vérifiée de 16/20.</p>');
    expect(html).toContain('@page { size: A4 landscape; margin: 12mm; }');
  });
});

describe('subject and answer key', () => {
  it('leave the subject unmarked and tick the right option in the key', () => {
    const subject = evaluationDocument(module2, 'Awa', undefined, false, defaultStructure(), 'portrait', now);
    const key = evaluationDocument(module2, 'Awa', 16, true, defaultStructure(), 'portrait', now);
    expect(subject.reference).toBe('SUJ-ONG-MODULE2');
    expect(subject.sections?.[1]?.points).toEqual([
      '[ ] Activité de terrain',
      '[ ] Un compte cloud distant',
      "[ ] Un réglage d'imprimante système",
    ]);
    expect(key.reference).toBe('CORR-ONG-MODULE2');
    expect(key.sections?.[0]?.paragraphes[1]).toBe(
      'Note validée : 16/20 (seuil officiel : 14/20 — 4 points par bonne réponse).',
    );
    expect(key.sections?.[2]).toMatchObject({
      encadre: 'juridique',
      paragraphes: [
        'Bonne réponse : N° mission / activité',
        expect.stringMatching(/^Explication : Le champ/),
      ],
      points: ['[ ] Clé API distante', '[X] N° mission / activité', '[ ] Mot de passe serveur'],
    });
  });
});
