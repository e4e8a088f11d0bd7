import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FramePage } from './pages/framePage';
import { JournalPage } from './pages/journalPage';
import { LockPage } from './pages/lockPage';
import { AppSite } from './sites/appSite';
import { accountRecord, alterJournalEntry, putRecord } from './pages/storeAccess';
import { WizardPage } from './pages/wizardPage';
import { ownerSignedIn } from './support/ownerSignedIn';

let app: AppSite;

beforeAll(async () => {
  app = await AppSite.start();
});

afterAll(async () => {
  await app?.close();
});

describe('first start on a fresh main device', () => {
  it('refuses a five-digit PIN, resumes its draft after a reload, then opens the dashboard', async () => {
    const page = await app.open();
    const wizard = new WizardPage(page);
    await wizard.waitShown();
    expect(await wizard.identifier().inputValue()).toBe('proprietaire');
    expect(await wizard.country().inputValue()).toBe('CG');

    await wizard.identifier().fill('  Chef ');
    await wizard.pin().fill('1a2-3 45');
    expect(await wizard.pin().inputValue()).toBe('12345');
    await wizard.submit();
    expect(await wizard.error().textContent()).toBe('Le code PIN doit comporter exactement 6 chiffres.');

    await wizard.toStepTwo();
    await wizard.field('nomOrganisme').fill('ASD Espoir Village');
    await wizard.field('signataireFonction').fill('');
    await page.reload();
    await wizard.waitShown();
    expect(await wizard.field('nomOrganisme').inputValue()).toBe('ASD Espoir Village');
    await wizard.backToStepOne();
    expect(await wizard.identifier().inputValue()).toBe('  Chef ');
    expect(await wizard.pin().inputValue()).toBe('');

    await wizard.pin().fill('246810');
    await wizard.submit();
    await page.getByTestId('accueil').waitFor();
    expect(await page.getByTestId('titre-tableau-de-bord').textContent()).toBe(
      'Tableau de bord — ASD Espoir Village',
    );
    expect(await page.evaluate(() => localStorage.getItem('talvek-assistant-draft-v1'))).toBeNull();

    await new FramePage(page).choose('nav-journal');
    const journal = new JournalPage(page);
    await journal.waitShown();
    expect(await journal.rows().allInnerTexts()).toEqual([
      expect.stringMatching(/Chef\s+INITIALISATION\s+appareil_maitre/),
    ]);
  });

  it('says so in one sentence, and writes nothing, when the local data cannot be opened', async () => {
    const page = await app.open({
      initScript: `IDBFactory.prototype.open = function () { throw new DOMException('refusé', 'UnknownError'); };`,
    });
    const failure = page.getByTestId('echec-demarrage');
    await failure.waitFor();
    expect(await failure.textContent()).toContain('Rechargez la page');
    expect(await page.getByTestId('chargement').count()).toBe(0);
    expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('draft')))).toEqual(
      [],
    );
  });
});

describe('PIN lock', () => {
  it('locks by the button, refuses a wrong PIN, and unlocks with the identifier in another case', async () => {
    const page = await ownerSignedIn(app, { identifier: 'Chef' });
    const frame = new FramePage(page);
    const lock = new LockPage(page);

    await frame.lock();
    await lock.waitShown();
    expect(await lock.reason().textContent()).toBe('Session verrouillée manuellement.');
    expect(await page.evaluate(() => sessionStorage.getItem('talvek-session-uid'))).toBeNull();

    await lock.press('1', '3', '5');
    expect(await lock.status().textContent()).toBe('Saisie en cours : 3 / 6 chiffres');
    expect(await lock.filledDots().count()).toBe(3);
    await lock.press('7', '9', '0', 'ok');
    await lock.error().waitFor();
    expect(await lock.error().textContent()).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(await lock.status().textContent()).toBe('Code PIN erroné — saisissez vos 6 chiffres');
    expect(await lock.pin().inputValue()).toBe('');

    await lock.unlock('ChEf', '246810');
    await frame.waitFor('accueil');

    // A reload while unlocked stays unlocked; after a lock it asks for the PIN with the start reason.
    await page.reload();
    await frame.waitFor('accueil');
    await frame.lock();
    await page.reload();
    await lock.waitShown();
    expect(await lock.reason().textContent()).toBe(
      'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.',
    );
  });

  it('locks after 15 minutes without input, and stays locked across a reload', async () => {
    const page = await ownerSignedIn(app, { clock: true });
    await page.mouse.click(600, 700);
    await page.clock.runFor(14 * 60_000);
    expect(await page.getByTestId('ecran-connexion').count()).toBe(0);
    await page.clock.runFor(60_000 + 15_000);
    const lock = new LockPage(page);
    await lock.waitShown();
    expect(await lock.reason().textContent()).toBe("Verrouillage automatique après 15 minutes d'inactivité.");
    await page.reload();
    await lock.waitShown();
  });
});

describe('wrong PINs', () => {
  it('waits 30 s after five wrong PINs, keeps the wait across a reload, then doubles it', async () => {
    const page = await ownerSignedIn(app, { clock: true });
    await new FramePage(page).lock();
    const lock = new LockPage(page);
    await lock.waitShown();

    for (let i = 0; i < 4; i++) {
      await lock.unlock(undefined, '000000');
      await lock.error().filter({ hasText: 'Code PIN incorrect. Veuillez réessayer.' }).waitFor();
    }
    await lock.unlock(undefined, '000000');
    await lock.error().filter({ hasText: 'Réessayez dans 30 s.' }).waitFor();
    expect(await lock.error().textContent()).toBe('Trop de codes PIN incorrects. Réessayez dans 30 s.');
    expect(await lock.keyDisabled('5')).toBe(true);
    expect(await lock.pin().isDisabled()).toBe(true);

    await page.clock.runFor(10_000);
    await lock.error().filter({ hasText: 'Réessayez dans 20 s.' }).waitFor();

    // A reload does not clear the wait.
    await page.reload();
    await lock.waitShown();
    await lock
      .error()
      .filter({ hasText: /Réessayez dans (19|20) s\./ })
      .waitFor();
    expect(await lock.keyDisabled('ok')).toBe(true);

    await page.clock.runFor(21_000);
    await lock.error().waitFor({ state: 'detached' });
    expect(await lock.keyDisabled('5')).toBe(false);
    await lock.unlock(undefined, '111111');
    await lock.error().filter({ hasText: 'Trop de codes PIN incorrects. Réessayez dans 1 min.' }).waitFor();

    await page.clock.runFor(61_000);
    await lock.unlock(undefined, '246810');
    await new FramePage(page).waitFor('accueil');
  });
});

describe('roles', () => {
  it('shows a manager the journal but neither the team nor the settings', async () => {
    const page = await ownerSignedIn(app);
    await putRecord(page, 'comptes', accountRecord('awa', 'gestionnaire', '135790'));
    await new FramePage(page).lock();
    await page.reload();
    const lock = new LockPage(page);
    await lock.waitShown();
    await lock.unlock('awa', '135790');
    const frame = new FramePage(page);
    await frame.waitFor('accueil');

    expect(await page.getByText('Session : Collaborateur awa (Gestionnaire)').count()).toBe(1);
    expect(await frame.rail('nav-journal').count()).toBe(1);
    expect(await frame.rail('nav-equipe').count()).toBe(0);
    expect(await page.getByTestId('bouton-parametres').count()).toBe(0);

    await page.setViewportSize({ width: 800, height: 800 });
    await frame.openModulesPanel();
    const entries = await frame.panelEntries().allInnerTexts();
    expect(entries).toContain('Journal SHA-256');
    expect(entries).not.toContain('Paramètres');
    expect(entries).not.toContain('Équipe & Wi-Fi');
  });

  it("keeps a reader who unlocks after the owner out of the owner's settings and journal on the way back", async () => {
    const page = await ownerSignedIn(app);
    await putRecord(page, 'comptes', accountRecord('ali', 'lecteur', '975310'));
    // The reload keeps the owner signed in and lists the reader on the lock screen.
    await page.reload();
    const frame = new FramePage(page);
    await frame.waitFor('accueil');
    await page.getByTestId('bouton-parametres').click();
    await frame.waitFor('parametres');
    await frame.choose('nav-journal');
    await frame.waitFor('journal');
    await frame.choose('nav-module1');
    await frame.waitFor('module', 'module1');
    await frame.lock();

    const lock = new LockPage(page);
    await lock.waitShown();
    await lock.unlock('ali', '975310');
    await frame.waitFor('accueil');
    await frame.back();
    expect(await frame.current()).toBe('accueil');
    expect(await page.getByTestId('ecran-journal').count()).toBe(0);
    expect(await page.getByTestId('ecran-parametres').count()).toBe(0);
  });
});

describe('audit journal screen', () => {
  it('finds the chain intact, then reports the index of an entry altered in the store', async () => {
    const page = await ownerSignedIn(app);
    await page.getByTestId('charger-exemples-accueil').click();
    await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();
    const frame = new FramePage(page);
    const journal = new JournalPage(page);

    await frame.choose('nav-journal');
    await journal.waitShown();
    await journal.verify();
    expect(await journal.result().textContent()).toBe('Chaîne SHA-256 intacte (2 entrées).');

    await journal.copyButtons().first().click();
    expect(await journal.copyButtons().first().textContent()).toContain('Copié');

    await alterJournalEntry(page, 0, { cible: 'appareil_pirate' });
    await journal.verify();
    await journal.result().filter({ hasText: 'Anomalie' }).waitFor();
    expect(await journal.result().textContent()).toBe("Anomalie détectée à l'index 0.");

    // The result stays for the page's life.
    await frame.choose('nav-accueil');
    await frame.choose('nav-journal');
    expect(await journal.result().textContent()).toBe("Anomalie détectée à l'index 0.");
  });
});

describe('navigation', () => {
  it('goes back across modules and screens, by the header and by the browser, and stops on accueil', async () => {
    const page = await ownerSignedIn(app, { viewport: { width: 800, height: 800 } });
    const frame = new FramePage(page);
    await frame.choose('nav-module1');
    await frame.choose('nav-module1');
    await frame.choose('nav-module2');
    await frame.choose('nav-journal');
    await frame.waitFor('journal');

    await page.getByTestId('btn-retour-header').click();
    await frame.waitFor('module', 'module2');
    await page.goBack();
    await frame.waitFor('module', 'module1');
    await page.goBack();
    await frame.waitFor('accueil');
    await frame.back();
    expect(await frame.current()).toBe('accueil');
    expect(page.url()).toBe(app.url);
  });

  it('goes on to the previous screen when a second back comes right after the one that closed a form', async () => {
    const page = await ownerSignedIn(app, { viewport: { width: 800, height: 800 } });
    const frame = new FramePage(page);
    await frame.choose('nav-module1');
    await frame.waitFor('module', 'module1');
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('bouton-enregistrer').waitFor();
    // Two presses of a phone's back, each handled in a task of its own, with no paint between.
    await page.evaluate(() => {
      window.dispatchEvent(new Event('talvek-back'));
      setTimeout(() => window.dispatchEvent(new Event('talvek-back')), 0);
    });
    await frame.waitFor('accueil');
    expect(await page.getByTestId('bouton-enregistrer').count()).toBe(0);
  });

  it('on a phone shows the bottom bar, and hides it while a form is open', async () => {
    const page = await ownerSignedIn(app, { viewport: { width: 390, height: 844 }, hasTouch: true });
    const frame = new FramePage(page);
    expect(await page.evaluate(() => document.documentElement.classList.contains('talvek-apk-phone'))).toBe(
      true,
    );
    expect(await frame.bottomBar().isVisible()).toBe(true);

    await frame.choose('btn-nav-module2');
    await frame.waitFor('module', 'module2');
    expect(await frame.bottomBar().isVisible()).toBe(true);

    await frame.choose('btn-nav-plus');
    await frame.choose('drawer-plus-parametres');
    await frame.waitFor('parametres');
    expect(await frame.bottomBar().count()).toBe(0);
    expect(await frame.contextBar().isVisible()).toBe(true);
    await page.getByTestId('param-nom-org').focus();
    expect(await page.evaluate(() => document.documentElement.classList.contains('talvek-kb-open'))).toBe(
      true,
    );

    await page.getByTestId('btn-retour-contextuel').click();
    await frame.waitFor('module', 'module2');
    expect(await frame.bottomBar().isVisible()).toBe(true);

    // A register's own form hides the bar too, and leaving it brings the bar back.
    await page.getByTestId('ajouter-module2').click();
    await page.getByTestId('champ-intitule_activite').waitFor();
    expect(await frame.bottomBar().count()).toBe(0);
    await page.getByTestId('btn-retour-vue-module').click();
    await expect.poll(() => frame.bottomBar().isVisible()).toBe(true);
  });
});

describe('settings', () => {
  it('stores the identity, journals it, refuses a file that is not an image, and keeps the theme', async () => {
    const page = await ownerSignedIn(app);
    const frame = new FramePage(page);
    await page.getByTestId('bouton-parametres').click();
    await frame.waitFor('parametres');

    await page.getByTestId('param-nom-org').fill('Coopérative Likouala');
    await page.getByTestId('param-pays').selectOption('SN');
    expect(await page.getByTestId('param-mentions').inputValue()).toBe('Sénégal\nDevise : FCFA (XOF)');
    await page.getByTestId('btn-sauver-structure').click();
    expect(await page.getByTestId('message-parametres').innerText()).toContain(
      'Identité et préférences documentaires enregistrées.',
    );

    await page.getByTestId('import-logo').setInputFiles({
      name: 'logo.png',
      mimeType: 'image/png',
      buffer: Buffer.from('<svg onload="alert(1)"></svg>'),
    });
    // The file is read asynchronously: wait for the refusal to replace the previous message.
    await expect
      .poll(() => page.getByTestId('message-parametres').innerText())
      .toContain('n’est pas une image PNG, JPEG ou WebP');

    await page.getByTestId('bouton-theme').click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('sombre');
    const themes = await page.evaluate(() =>
      Object.entries(localStorage).filter(([key]) => key.startsWith('talvek-theme')),
    );
    expect(themes).toHaveLength(2);
    expect(themes.every(([, value]) => value === 'sombre')).toBe(true);

    await page.reload();
    await frame.waitFor('accueil');
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('sombre');
    expect(await page.getByTestId('titre-tableau-de-bord').textContent()).toBe(
      'Tableau de bord — Coopérative Likouala',
    );
    expect(await page.locator('.talvek-ligne-session').innerText()).toContain('Sénégal · FCFA');
    await frame.choose('nav-journal');
    expect(await new JournalPage(page).rows().first().innerText()).toMatch(/MAJ_PARAMETRES\s+structure/);
  });
  it('shows the Republic of the Congo for a stored country code it does not know', async () => {
    const page = await ownerSignedIn(app);
    await putRecord(page, 'parametres', {
      cle: 'structure',
      valeur: { nomOrganisme: 'ONG importée', paysCode: 'FR' },
    });
    await page.reload();
    const frame = new FramePage(page);
    await frame.waitFor('accueil');
    expect(await page.locator('.talvek-ligne-session').innerText()).toContain('République du Congo');
    await page.getByTestId('bouton-parametres').click();
    await frame.waitFor('parametres');
    expect(await page.getByTestId('param-pays').inputValue()).toBe('CG');
  });
});
