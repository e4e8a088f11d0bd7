/**
 * The training in a real Chromium over the built application: evaluations up to the diploma,
 * the certificate's PDF read back, and the training space kept apart from the real registers.
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FramePage } from './pages/framePage';
import { AppSite } from './sites/appSite';
import { TrainingPage } from './pages/trainingPage';
import { WorkspaceScreen } from './pages/workspaceScreen';
import { ownerSignedIn } from './support/ownerSignedIn';

let app: AppSite;
let work: string;

beforeAll(async () => {
  app = await AppSite.start();
  work = await mkdtemp(join(tmpdir(), 'talvek-formation-'));
});

afterAll(async () => {
  await app?.close();
  await rm(work, { recursive: true, force: true });
});

async function savedPdf(page: Page): Promise<{ name: string; text: string }> {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByTestId('apercu-telecharger-pdf').click(),
  ]);
  const path = join(work, download.suggestedFilename());
  await download.saveAs(path);
  const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  return { name: download.suggestedFilename(), text };
}

async function openTraining(page: Page): Promise<TrainingPage> {
  await page.getByTestId('nav-formation').click();
  await new FramePage(page).waitFor('formation');
  return new TrainingPage(page);
}

describe('training', () => {
  it('takes a learner from a refused submission through a retake to the diploma', async () => {
    const page = await ownerSignedIn(app, { identifier: 'Chef' });
    const training = await openTraining(page);

    await training.evaluate('module1', 5, [2]);
    await expect
      .poll(() => training.message().innerText())
      .toContain("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
    await page.getByTestId('quiz-formation').waitFor();
    await page.getByRole('button', { name: 'Annuler' }).click();

    await training.evaluate('module1', 3);
    await expect.poll(() => training.state('module1').innerText()).toBe('À reprendre');
    expect(await training.note('module1').innerText()).toBe('12/20');
    expect(await page.getByTestId('certificat-module1').count()).toBe(0);

    for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
      await training.evaluate(id, id === 'module3' ? 4 : 5);
      await expect.poll(() => training.state(id).innerText()).toBe('Réussi');
    }
    expect(await training.message().innerText()).toContain(
      'Évaluation réussie pour « Décaissements, Justificatifs & Reddition » : 20/20 (5/5 bonnes réponses).',
    );
    // A weaker retake is reported but keeps the best mark.
    await training.evaluate('module3', 2);
    await expect.poll(() => training.message().innerText()).toContain('Note obtenue : 8/20 (2/5).');
    expect(await training.note('module3').innerText()).toBe('16/20');
    expect(await page.getByTestId('progression-formation').innerText()).toContain(
      '5 module(s) réussi(s) sur 5',
    );

    // The issuer is a setting: a signatory named there signs the next certificate.
    await page.getByTestId('bouton-parametres').click();
    await page.getByTestId('emetteur-signataireNom').fill('Mme Léa Okemba');
    await page.getByTestId('btn-enregistrer-emetteur').click();
    await expect
      .poll(() => page.getByTestId('message-parametres').innerText())
      .toContain('Émetteur des certificats enregistré.');
    await openTraining(page);

    await page.getByTestId('certificat-module3').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    expect(await page.getByTestId('certificat-corps').innerText()).toBe(
      'TALVEK certifie que Chef a réussi le module « Bénéficiaires, Groupements & Dotations » de TALVEK Ombrel Pro avec la note vérifiée de 16/20.',
    );
    const certificate = await savedPdf(page);
    expect(certificate.name).toMatch(/^Certificat-TALVEK-CERT-ONG-MODULE3-\d{4}\.pdf$/);
    const reference = certificate.name.slice('Certificat-TALVEK-'.length, -'.pdf'.length);
    for (const expected of [
      'Chef',
      'Mme Léa Okemba',
      'Bénéficiaires, Groupements & Dotations — Note 16/20',
      `Réf. ${reference} · Page 1 sur 1`,
    ]) {
      expect(certificate.text).toContain(expected);
    }
    await page.getByTestId('fermer-apercu').click();

    await page.getByTestId('carte-diplome-formation').waitFor();
    await page.getByTestId('ouvrir-diplome-officiel').click();
    expect(await page.getByTestId('apercu-feuille-a4').getAttribute('data-certificat')).toBe('diplome');
    const diploma = await savedPdf(page);
    expect(diploma.name).toMatch(/^Diplome-TALVEK-DIPL-ONG-\d{4}\.pdf$/);
    expect(diploma.text).toContain('DIPLÔME OFFICIEL TALVEK DE FIN DE FORMATION');
  });

  it('keeps a record made in training mode out of the real list, counts and list statement', async () => {
    const page = await ownerSignedIn(app, { identifier: 'Chef' });
    await page.getByTestId('charger-exemples-accueil').click();
    const total = page.getByTestId('kpi-total-fiches');
    await expect.poll(() => total.innerText()).not.toBe('0');
    const realTotal = await total.innerText();

    await openTraining(page);
    await page.getByTestId('entrainer-module1').click();
    const frame = new FramePage(page);
    await frame.waitFor('module', 'module1');
    await page.getByTestId('banniere-mode-formation').waitFor();
    const screen = new WorkspaceScreen(page, 'module1');
    await expect.poll(() => screen.table.locator('tbody tr[data-id]').count()).toBe(0);
    await screen.openNew();
    await screen.fill({
      intitule_projet: 'Projet fictif de formation',
      nom_bailleur: 'Bailleur fictif',
      zone_intervention: 'Village école',
      beneficiaires_cibles: '10',
      enveloppe_accordee: '1000',
    });
    await screen.save();
    await expect.poll(() => screen.column(2)).toEqual(['Projet fictif de formation']);

    // Leaving training mode with input on the form asks first, as any navigation does.
    await screen.openNew();
    await screen.fill({ intitule_projet: 'Saisie en cours' });
    await page.getByTestId('btn-quitter-mode-formation').click();
    await page.getByTestId('modal-protection-nav').waitFor();
    await page.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
    expect(await page.getByTestId('banniere-mode-formation').count()).toBe(0);
    await expect.poll(() => screen.table.locator('tbody tr[data-id]').count()).toBeGreaterThan(0);
    expect(await screen.column(2)).not.toContain('Projet fictif de formation');
    await page.getByTestId('apercu-module1').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    expect(await page.getByTestId('visualiseur-a4-interne').innerText()).not.toContain('Projet fictif');
    await page.getByTestId('fermer-apercu').click();

    await page.getByTestId('nav-accueil').click();
    await frame.waitFor('accueil');
    await expect.poll(() => total.innerText()).toBe(realTotal);

    await openTraining(page);
    await expect.poll(() => page.getByTestId('fiches-formation-module1').innerText()).toBe('1');
    // Back in through the register's own form: its training offer opens the training space.
    await page.getByTestId('nav-module1').click();
    await frame.waitFor('module', 'module1');
    await screen.openNew();
    await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
    await page.getByTestId('banniere-mode-formation').waitFor();
    await expect.poll(() => screen.column(2)).toEqual(['Projet fictif de formation']);
  });
});
