import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { harnessCall, startWorkspaceSite, type WorkspaceSite } from './sites/workspaceSite';
import { WorkspaceScreen } from './pages/workspaceScreen';

let site: WorkspaceSite;

beforeAll(async () => {
  site = await startWorkspaceSite();
});

afterAll(async () => {
  await site?.close();
});

/** A fresh profile with the examples loaded, showing one module. */
async function withExamples(
  moduleId: string,
  query = '',
  width = 1280,
): Promise<{ context: BrowserContext; page: Page; screen: WorkspaceScreen }> {
  const context = await site.newContext(width, 900);
  const first = await site.open(context);
  await harnessCall(first, 'loadExamples');
  await first.close();
  const page = await site.open(context, `module=${moduleId}${query ? `&${query}` : ''}`);
  const screen = new WorkspaceScreen(page, moduleId);
  await screen.countLine.waitFor();
  return { context, page, screen };
}

const THIS_YEAR = new Date().getFullYear();

describe('module screen over the real store', () => {
  it('shows the examples, refuses a bad record, saves a good one and finds it without accents', async () => {
    const { context, page, screen } = await withExamples('module1');
    try {
      await expect.poll(() => screen.countLine.innerText()).toBe('3 éléments (exemples)');
      expect(await screen.tileValues()).toEqual(['41 600 000 FCFA', '2', '3']);

      await screen.openNew();
      expect(await page.getByTestId('titre-vue').innerText()).toBe('Nouveau — Projet financé');
      expect(await screen.field('code_projet').inputValue()).toMatch(new RegExp(`^PRO-${THIS_YEAR}-\\d{4}$`));
      expect(await screen.field('domaine_action').inputValue()).toBe('Santé communautaire & Nutrition');
      await screen.fill({
        date_demarrage: '31022026',
        intitule_projet: 'Forages de Thiès',
        nom_bailleur: 'Fondation Eau Vive',
        zone_intervention: 'Thiès, Sénégal',
        beneficiaires_cibles: '-5',
        enveloppe_accordee: '12,5',
      });
      await screen.save();
      await expect
        .poll(() => page.getByTestId('erreur-date-date_demarrage').innerText())
        .toBe("La date 31/02/2026 n'existe pas dans le calendrier.");
      expect(await screen.fieldBlock('beneficiaires_cibles').locator('.ws-erreur').innerText()).toBe(
        'Le champ « Bénéficiaires visés » ne peut pas être négatif.',
      );
      await screen.fill({ statut: '' });
      await screen.save();
      expect(await screen.fieldBlock('statut').locator('.ws-erreur').innerText()).toBe(
        'Le champ « Statut » est obligatoire.',
      );

      await screen.fill({ date_demarrage: '28/02/2026', beneficiaires_cibles: '90', statut: 'En exécution' });
      await screen.save();
      await expect.poll(() => screen.message.innerText()).toContain('Enregistrement créé avec succès.');
      expect(await screen.countLine.innerText()).toBe('4 éléments');
      expect(await screen.tileValues()).toEqual(['125 FCFA', '1', '1']);

      await screen.search('senegal');
      await expect.poll(() => screen.column(3)).toEqual(['Fondation Eau Vive']);
      await screen.search('ex-module1');
      await expect.poll(() => screen.countLine.innerText()).toBe('3 éléments (exemples)');
      await screen.search('zzz');
      await page.getByRole('button', { name: 'Effacer les filtres' }).click();
      await expect.poll(() => screen.countLine.innerText()).toBe('4 éléments');
    } finally {
      await context.close();
    }
  });

  it('creates one record when "Enregistrer" is clicked twice in a row', async () => {
    const { context, page, screen } = await withExamples('module1');
    try {
      await screen.openNew();
      await screen.fill({
        date_demarrage: '28/02/2026',
        intitule_projet: 'Forages de Thiès',
        nom_bailleur: 'Fondation Eau Vive',
        zone_intervention: 'Thiès',
        beneficiaires_cibles: '90',
        enveloppe_accordee: '125',
      });
      await page.getByTestId('bouton-enregistrer').dblclick();
      await expect.poll(() => screen.message.innerText()).toContain('Enregistrement créé avec succès.');
      expect(await screen.countLine.innerText()).toBe('4 éléments');
      const actions = await harnessCall(page, 'journalActions');
      expect(actions.filter((a) => a === 'CREATION')).toHaveLength(1);
    } finally {
      await context.close();
    }
  });

  it('deletes once when the confirmation is clicked twice in a row', async () => {
    const { context, page, screen } = await withExamples('module5');
    try {
      await screen.select('PJ-SAN-2026-01');
      await page.getByRole('button', { name: 'Supprimer (1)' }).click();
      await page.getByTestId('confirmer-suppression').dblclick();
      await expect
        .poll(() => screen.message.innerText())
        .toContain('1 élément(s) supprimé(s) définitivement.');
      expect(await screen.countLine.innerText()).toBe('2 éléments (exemples)');
      const actions = await harnessCall(page, 'journalActions');
      expect(actions.filter((a) => a === 'SUPPRESSION_GROUPEE')).toHaveLength(1);
    } finally {
      await context.close();
    }
  });

  it('sorts by date, keeps a selection through a filter and deletes all of it', async () => {
    const { context, page, screen } = await withExamples('module5');
    try {
      await expect.poll(() => screen.column(2)).toEqual(['01/12/2026', '22/11/2026', '05/09/2026']);
      await screen.sortBy('Date opération');
      await expect.poll(() => screen.column(2)).toEqual(['05/09/2026', '22/11/2026', '01/12/2026']);
      expect(await screen.table.locator('thead th', { hasText: 'Date opération' }).innerText()).toBe(
        'Date opération [A-Z]',
      );

      for (const ref of ['PJ-SAN-2026-01', 'PJ-AGR-2026-14', 'PJ-EDU-2026-08']) await screen.select(ref);
      await screen.filter('Tranche encaissée');
      await expect.poll(() => screen.countLine.innerText()).toBe('1 élément (exemples)');
      await page.getByRole('button', { name: 'Supprimer (3)' }).click();
      expect(await page.getByRole('dialog').innerText()).toContain(
        "Voulez-vous supprimer définitivement 3 élément(s) sélectionné(s) ? Cette opération est enregistrée dans le journal d'audit SHA-256.",
      );
      await page.getByTestId('confirmer-suppression').click();
      await expect
        .poll(() => screen.message.innerText())
        .toContain('3 élément(s) supprimé(s) définitivement.');
      expect(await harnessCall(page, 'readAll', 'reddition_budgetaire_ong')).toEqual([]);
      expect((await harnessCall(page, 'journalActions'))[0]).toBe('SUPPRESSION_GROUPEE');
      await expect
        .poll(() =>
          page.getByText('Aucun élément enregistré dans Décaissements, Justificatifs & Reddition.').count(),
        )
        .toBe(1);
      expect(await page.getByRole('button', { name: 'Créer le premier élément' }).count()).toBe(1);
    } finally {
      await context.close();
    }
  });

  it('keeps the draft of an abandoned record and recomputes the balance on every keystroke', async () => {
    const { context, page, screen } = await withExamples('module5');
    try {
      await screen.openNew();
      await screen.field('montant_attendu').pressSequentially('185000');
      await screen.field('montant_verse').pressSequentially('200000');
      expect(await screen.field('reste_a_payer').inputValue()).toBe('0 FCFA');
      await screen.field('montant_verse').fill('');
      await screen.field('montant_verse').pressSequentially('150000');
      expect(await screen.field('reste_a_payer').inputValue()).toBe('35 000 FCFA');
      await screen.fill({ code_piece_comptable: 'PJ-BROUILLON-7' });
      expect(await page.getByTestId('etat-saisie').innerText()).toBe('modifié');

      await screen.back();
      await page.getByTestId('btn-continuer-saisie').click();
      expect(await screen.field('code_piece_comptable').inputValue()).toBe('PJ-BROUILLON-7');
      expect(await harnessCall(page, 'back')).toBe(true);
      await page.getByTestId('btn-abandonner-saisie').click();
      await screen.countLine.waitFor();

      await screen.openNew();
      expect(await screen.field('code_piece_comptable').inputValue()).toBe('PJ-BROUILLON-7');
      expect(await screen.field('montant_attendu').inputValue()).toBe('185 000');
      await screen.fill({ projet_imputation: 'PRJ-SAN-2026-01', libelle_ligne_budget: 'Ligne 1.1 Kits' });
      await screen.save();
      await expect.poll(() => screen.message.innerText()).toContain('Enregistrement créé avec succès.');
      await screen.openNew();
      expect(await screen.field('code_piece_comptable').inputValue()).toMatch(/^CAI-/);
      expect(await harnessCall(page, 'back')).toBe(true);
      expect(await harnessCall(page, 'back')).toBe(false);
    } finally {
      await context.close();
    }
  });

  it('types dates through the mask and keeps the calendar within 1920 and 2050', async () => {
    const { context, page, screen } = await withExamples('module5');
    try {
      await screen.openNew();
      const date = screen.field('date_ecriture');
      await date.fill('');
      await date.pressSequentially('2911');
      expect(await date.inputValue()).toBe('29/11');
      await date.fill('');
      await date.pressSequentially('32');
      expect(await page.getByTestId('erreur-date-date_ecriture').innerText()).toBe(
        'Le jour doit être compris entre 01 et 31.',
      );
      await date.fill('2026-12-04');
      expect(await date.inputValue()).toBe('04/12/2026');

      await page.getByTestId('calendrier-date_ecriture').click();
      const popover = page.getByTestId('calendrier-popover-date_ecriture');
      expect(await page.getByTestId('cal-annee-date_ecriture').inputValue()).toBe('2026');
      await page.getByTestId('cal-annee-date_ecriture').selectOption('1925');
      await page.getByTestId('cal-decennie-moins-date_ecriture').click();
      expect(await page.getByTestId('cal-annee-date_ecriture').inputValue()).toBe('1920');
      await page.getByTestId('cal-annee-date_ecriture').selectOption('2045');
      await page.getByTestId('cal-decennie-plus-date_ecriture').click();
      expect(await page.getByTestId('cal-annee-date_ecriture').inputValue()).toBe('2050');
      await page.getByTestId('cal-mois-date_ecriture').selectOption({ label: 'Février' });
      expect(await popover.locator('.ws-cal-grille > span:empty').count()).toBe(1);
      await popover.getByRole('button', { name: '28', exact: true }).click();
      expect(await date.inputValue()).toBe('28/02/2050');
      expect(await popover.count()).toBe(0);

      await page.getByTestId('calendrier-date_ecriture').click();
      await page.keyboard.press('Escape');
      expect(await popover.count()).toBe(0);
      expect(await page.getByTestId('modal-protection-saisie').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('remembers the search, filter and sort of each module while the application runs', async () => {
    const { context, page, screen } = await withExamples('module1');
    try {
      await screen.search('mayama');
      await screen.sortBy('Code convention');
      await page.getByTestId('nav-module2').click();
      const activities = new WorkspaceScreen(page, 'module2');
      await expect.poll(() => activities.countLine.innerText()).toBe('3 éléments (exemples)');
      expect(await page.getByTestId('recherche-module2').inputValue()).toBe('');
      await page.getByTestId('nav-module1').click();
      await expect.poll(() => screen.countLine.innerText()).toBe('1 élément (exemples)');
      expect(await page.getByTestId('recherche-module1').inputValue()).toBe('mayama');
      expect(await screen.table.locator('thead th', { hasText: 'Code convention' }).innerText()).toBe(
        'Code convention [A-Z]',
      );
    } finally {
      await context.close();
    }
  });

  it('shows a reader neither add, edit nor delete', async () => {
    const { context, page, screen } = await withExamples('module1', 'role=lecteur');
    try {
      await expect.poll(() => screen.countLine.innerText()).toBe('3 éléments (exemples) · Lecture seule');
      expect(await page.getByTestId('ajouter-module1').count()).toBe(0);
      expect(await page.getByTestId('csv-import-module1').count()).toBe(0);
      expect(await page.getByRole('button', { name: 'Modifier' }).count()).toBe(0);
      await screen.select('PRJ-SAN-2026-01');
      expect(await page.getByRole('button', { name: /^Supprimer/ }).count()).toBe(0);
      await page.getByRole('button', { name: 'Ouvrir' }).first().click();
      // The whole record is read from the store before its view shows.
      await page.getByTestId('fiche-module1').waitFor();
      expect(await page.getByTestId('modifier-fiche-module1').count()).toBe(0);
      expect(await page.getByTestId('supprimer-fiche-module1').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('edits an example into a real record with the next version', async () => {
    const { context, page, screen } = await withExamples('module1', 'role=operateur');
    try {
      await page.getByRole('button', { name: 'Modifier' }).first().click();
      await expect.poll(() => page.getByTestId('titre-vue').innerText()).toBe('Modifier — Projet financé');
      await screen.fill({ nom_bailleur: 'Fondation Terres Fertiles (avenant)' });
      await screen.save();
      await expect.poll(() => screen.message.innerText()).toContain('Modifications enregistrées.');
      const records = await harnessCall(page, 'readAll', 'projets_conventions_ong');
      const edited = records.find((r) => r.nom_bailleur === 'Fondation Terres Fertiles (avenant)');
      expect(edited).toMatchObject({ est_exemple: false, version_enregistrement: 2 });
      expect(await screen.countLine.innerText()).toBe('3 éléments');
    } finally {
      await context.close();
    }
  });
});

describe('phone layout', () => {
  it('summarises module4 in three columns with totals and a row menu', async () => {
    const { context, page, screen } = await withExamples('module4', '', 390);
    try {
      await screen.table.waitFor();
      expect(await screen.table.locator('thead th').allInnerTexts()).toEqual([
        '',
        'Matricule ▲',
        'Indemnité',
        'Statut',
        '⋮',
      ]);
      const totals = await page.getByTestId('ligne-totaux-module4').locator('td').allInnerTexts();
      expect(totals[1]).toBe('Total (3)');
      expect(totals[2]).toMatch(/FCFA$/);
      await page.getByTestId('btn-actions-ligne-module4').first().click();
      const sheet = page.getByTestId('menu-actions-ligne-module4');
      expect(await sheet.getByRole('menuitem').allInnerTexts()).toEqual([
        'Ouvrir la fiche détaillée',
        "Modifier l'enregistrement",
        'Aperçu & PDF A4',
        'Imprimer A4',
        'Supprimer',
      ]);
      expect(await harnessCall(page, 'back')).toBe(true);
      expect(await sheet.count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

describe('alignment toolbar', () => {
  it('sets the table density without a selection and aligns a chosen column', async () => {
    const { context, page } = await withExamples('module1');
    try {
      const toggle = page.getByTestId('alignement-cellules-module1');
      await toggle.click();
      expect(await page.getByTestId('align-cible-label').innerText()).toBe('Ligne 1 · Code convention');
      await page.getByTestId('align-pad-confort').click();
      const header = page.locator('th[data-cell-key="__header__::intitule_projet"]');
      await header.click();
      expect(await page.getByTestId('align-cible-label').innerText()).toBe(
        'En-tête · Titre officiel du projet',
      );
      await page.getByTestId('align-h-right').click();
      const cells = page.locator('td[data-cell-key$="::intitule_projet"]');
      expect(await cells.evaluateAll((all) => all.map((c) => c.getAttribute('data-align-h')))).toEqual([
        'right',
        'right',
        'right',
      ]);
      expect(await toggle.innerText()).toBe('Alignement (2)');
      await page.getByTestId('align-reset').click();
      expect(await toggle.innerText()).toBe('Alignement');
      expect(await cells.first().getAttribute('data-align-h')).toBe('left');
    } finally {
      await context.close();
    }
  });
});
