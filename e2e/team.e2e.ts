/**
 * The team screen in Chromium, as a new owner uses it: collaborators, their invitations and QR
 * codes, the code check, revocation seen by the lock screen at once, and the team statement.
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DocumentsViewer } from './pages/documentsViewer';
import { FramePage } from './pages/framePage';
import { LockPage } from './pages/lockPage';
import { AppSite } from './sites/appSite';
import { accountRecord, putRecord } from './pages/storeAccess';
import { journalRows, storedInvitations, storedRecords, TeamPage } from './pages/teamPage';
import { ownerSignedIn } from './support/ownerSignedIn';

const AWA = {
  nom: 'Awa',
  identifiant: 'Awa',
  pin: '135790',
  motDePasse: 'sesame7',
  role: 'operateur',
} as const;
const INCOMPLETE =
  "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.";

let app: AppSite;
let work: string;

beforeAll(async () => {
  app = await AppSite.start();
  work = await mkdtemp(join(tmpdir(), 'talvek-equipe-'));
}, 120_000);

afterAll(async () => {
  await app?.close();
  await rm(work, { recursive: true, force: true });
});

async function ownerOnTeamScreen(
  options: Parameters<AppSite['open']>[0] = {},
): Promise<{ page: Page; team: TeamPage }> {
  const page = await ownerSignedIn(app, { ...options, identifier: 'Chef' });
  const team = new TeamPage(page);
  await team.open();
  return { page, team };
}

function codeOf(message: string): string {
  return /(\d{6})/.exec(message)?.[1] ?? '';
}

describe('team screen', () => {
  it('creates a collaborator with an invitation whose link, message and QR code are exact', async () => {
    const { page, team } = await ownerOnTeamScreen({
      // WhatsApp cannot be reached from a test: the address it would open is recorded instead.
      initScript: 'window.open = (url) => { window.__ouvert = String(url); return null; };',
    });
    expect(await team.create({ ...AWA, whatsapp: '+242 06 123 45 67' })).toMatch(
      /^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\.$/,
    );
    const code = (await team.code().textContent()) ?? '';
    expect(await team.message().textContent()).toContain(`Invitation ${code} valable`);
    const link = `${app.url.replace(/\/+$/, '')}/rejoindre-equipe?invite=${code}`;
    expect(await team.link().textContent()).toBe(link);

    const lines = ((await team.invitationText().textContent()) ?? '').split('\n');
    expect(lines.slice(0, 13)).toEqual([
      "*TALVEK | Invitation à rejoindre l'équipe*",
      '',
      'Bonjour *Awa*,',
      '',
      'Votre accès collaborateur à *TALVEK Ombrel Pro* est prêt.',
      '',
      "*1. Rejoignez le Wi-Fi de l'équipe*",
      "Connectez votre appareil à Wi-Fi Équipe. L'appareil maître doit être allumé et le partage local actif.",
      '',
      '*2. Ouvrez votre invitation*',
      link,
      `Code d'invitation : *${code}*`,
      expect.stringMatching(/^Valable jusqu'à \*\d{2}:\d{2}\*, soit 15 minutes après sa génération\.$/),
    ]);
    expect(lines[15]).toContain('utilisez votre identifiant *awa*');

    // The QR code on screen, as a phone's camera would read it.
    expect(await team.qr().getAttribute('alt')).toBe(`QR Code invitation ${code}`);
    const shot = join(work, 'qr-equipe.png');
    await team.qr().screenshot({ path: shot });
    expect(
      execFileSync('zbarimg', ['--raw', '-q', shot], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      }),
    ).toBe(`${link}\n`);

    await page.getByTestId('btn-copier-lien-invitation').click();
    expect(await team.message().textContent()).toBe("Lien d'invitation exact copié dans le presse-papiers.");
    await page.getByTestId('btn-copier-invitation').click();
    expect(await team.message().textContent()).toBe("Message d'invitation copié dans le presse-papiers.");
    await page.getByTestId('btn-whatsapp-invitation').click();
    await team.message().filter({ hasText: 'WhatsApp' }).waitFor();
    const opened = await page.evaluate(() => (window as unknown as { __ouvert: string }).__ouvert);
    expect(opened).toMatch(/^https:\/\/wa\.me\/242061234567\?text=/);
    expect(decodeURIComponent(opened.split('?text=')[1] ?? '')).toContain(link);

    const awa = (await storedRecords(page, 'comptes')).find((a) => a.identifiant === 'awa');
    expect(awa).toMatchObject({ nom_affiche: 'awa', role: 'operateur', actif: true, premier_acces: true });
    expect(await team.row('awa').innerText()).toMatch(/Opérateur[\s\S]*À personnaliser[\s\S]*Actif/);
    expect((await journalRows(page)).at(-1)).toEqual(['Chef', 'AJOUT_COLLABORATEUR', 'awa', 'operateur']);
  });

  it('refuses a taken identifier and incomplete secrets without writing anything', async () => {
    const { page, team } = await ownerOnTeamScreen();
    await team.create(AWA);
    const accounts = (await storedRecords(page, 'comptes')).length;
    const journal = (await journalRows(page)).length;
    const invitations = (await storedInvitations(page))?.length;

    for (const [input, refusal] of [
      [{ ...AWA, identifiant: 'awa' }, 'Cet identifiant existe déjà sur cet appareil.'],
      [{ ...AWA, identifiant: 'awa2', pin: '13579' }, INCOMPLETE],
      [{ ...AWA, identifiant: 'awa2', motDePasse: 'sesam' }, INCOMPLETE],
    ] as const) {
      expect(await team.create(input)).toBe(refusal);
    }
    expect((await storedRecords(page, 'comptes')).length).toBe(accounts);
    expect((await journalRows(page)).length).toBe(journal);
    expect((await storedInvitations(page))?.length).toBe(invitations);
  });

  it('creates one account and one journal entry when "Créer" is clicked twice', async () => {
    const { page, team } = await ownerOnTeamScreen();
    await team.fill(AWA);
    await team.createButton().dblclick();
    await team.message().waitFor();
    await team.createButton().filter({ hasText: 'Créer collaborateur' }).waitFor();
    expect(await team.message().textContent()).toMatch(/^Collaborateur créé/);
    expect((await storedRecords(page, 'comptes')).length).toBe(2);
    expect((await journalRows(page)).filter((row) => row[1] === 'AJOUT_COLLABORATEUR')).toHaveLength(1);
    expect(await storedInvitations(page)).toHaveLength(1);
  });

  it('validates a code once, then says it was already used', async () => {
    const { page, team } = await ownerOnTeamScreen();
    const code = codeOf(await team.create(AWA));
    expect(await team.verify(code)).toBe(
      `Invitation ${code} vérifiée et validée pour Awa (awa). Ce collaborateur peut se connecter.`,
    );
    expect(await page.getByTestId('input-rejoindre-code').inputValue()).toBe('');
    expect(await team.verify(code)).toBe('Cette invitation a déjà été utilisée.');
    expect(await team.verify('12345')).toBe("Saisissez le code d'invitation à 6 chiffres.");
    expect((await storedInvitations(page))?.[0]).toMatchObject({ code, statut: 'consommee' });
    expect((await journalRows(page)).filter((row) => row[1] === 'INVITATION_VALIDEE')).toEqual([
      ['awa', 'INVITATION_VALIDEE', code, '15min_ok'],
    ]);
  });

  it('keeps the 30 newest of 31 invitations, newest first', async () => {
    const { page, team } = await ownerOnTeamScreen();
    const codes = [codeOf(await team.create(AWA))];
    for (let i = 0; i < 30; i++) {
      const message = await team.invite('awa');
      expect(message).toMatch(/^Nouvelle invitation 15 minutes générée pour Awa : code \d{6}\.$/);
      codes.push(codeOf(message));
    }
    const stored = (await storedInvitations(page)) ?? [];
    expect(stored.map((i) => i.code)).toEqual(codes.slice(1).reverse());
    expect(await team.code().textContent()).toBe(codes[30]);
  });

  it('refuses a revoked collaborator at the very next unlock, and offers a new one', async () => {
    const { page, team } = await ownerOnTeamScreen();
    await team.create(AWA);
    expect(await team.toggleAccess('awa')).toBe('Accès de awa révoqué immédiatement.');
    expect(await team.row('awa').innerText()).toContain('Révoqué');
    expect(await page.getByTestId('btn-inviter-awa').count()).toBe(0);
    expect(await team.row('Chef').innerText()).toContain('Maître');
    expect(await page.getByTestId('btn-acces-Chef').count()).toBe(0);

    const frame = new FramePage(page);
    const lock = new LockPage(page);
    await frame.lock();
    await lock.waitShown();
    await lock.unlock('awa', AWA.pin);
    expect(await lock.error().textContent()).toBe('Ce compte a été révoqué par le Propriétaire.');
    await lock.unlock('chef', '246810');
    await frame.waitFor('accueil');

    await team.open();
    await team.create({
      nom: 'Bintou Ndinga',
      identifiant: 'bintou',
      pin: '864200',
      motDePasse: 'gestion1',
      role: 'gestionnaire',
    });
    await frame.lock();
    await lock.waitShown();
    expect(await lock.account().locator('option').allTextContents()).toEqual([
      expect.stringContaining('(Chef)'),
      'Bintou Ndinga (bintou)',
    ]);
    // A manager sees the journal but no team screen.
    await lock.unlock('bintou', '864200');
    await frame.waitFor('accueil');
    expect(await frame.rail('nav-journal').count()).toBe(1);
    expect(await frame.rail('nav-equipe').count()).toBe(0);

    expect((await journalRows(page)).filter((row) => row[1]?.endsWith('_COLLAB'))).toEqual([
      ['Chef', 'REVOCATION_COLLAB', 'awa', 'operateur'],
    ]);
  });

  it('reads the accounts as stored at each unlock, whoever changed them', async () => {
    const { page, team } = await ownerOnTeamScreen();
    await team.create(AWA);
    // Changes that reach the store without the team screen, as the local network brings them.
    await putRecord(page, 'comptes', accountRecord('bintou', 'gestionnaire', '864200'));

    const frame = new FramePage(page);
    const lock = new LockPage(page);
    await frame.lock();
    await lock.waitShown();
    await expect
      .poll(() => lock.account().locator('option').allTextContents())
      .toEqual([expect.stringContaining('(Chef)'), 'Awa (awa)', 'Collaborateur bintou (bintou)']);
    // Revoked while the lock screen shows her: the unlock must not trust the list it shows.
    const awa = (await storedRecords(page, 'comptes')).find((a) => a.identifiant === 'awa');
    await putRecord(page, 'comptes', { ...awa, actif: false });
    await lock.unlock('awa', AWA.pin);
    expect(await lock.error().textContent()).toBe('Ce compte a été révoqué par le Propriétaire.');
    await lock.unlock('bintou', '864200');
    await frame.waitFor('accueil');
  });

  it('opens the team statement in the viewer and saves a PDF with every account', async () => {
    const { page, team } = await ownerOnTeamScreen();
    await team.create(AWA);
    await team.toggleAccess('awa');
    await team.create({
      nom: 'Léa Moukala',
      identifiant: 'lea',
      pin: '102938',
      motDePasse: 'lecture',
      role: 'lecteur',
    });

    await page.getByTestId('btn-pdf-equipe').click();
    const viewer = new DocumentsViewer(page);
    await viewer.dialog.waitFor();
    expect(await viewer.sheet().first().getAttribute('data-orientation')).toBe('portrait');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      viewer.testId('apercu-telecharger-pdf').click(),
    ]);
    expect(download.suggestedFilename()).toBe('Equipe-WiFi-ong-portrait.pdf');
    const path = join(work, download.suggestedFilename());
    await download.saveAs(path);
    const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
    expect(text).toContain("ÉTAT DES ACCÈS D'ÉQUIPE & PARTAGE WI-FI LOCAL");
    expect(text).toContain('Serveur Wi-Fi local arrêté');
    expect(text).toContain('EQP-ONG');
    const row = (identifiant: string) =>
      text.split('\n').find((line) => line.trim().startsWith(identifiant)) ?? '';
    expect(row('Chef')).toMatch(/Propriétaire\s+—\s+Actif/);
    expect(row('awa')).toMatch(/Awa\s+Opérateur\s+À personnaliser\s+Révoqué/);
    expect(row('lea')).toMatch(/Léa Moukala\s+Lecteur\s+À personnaliser\s+Actif/);

    // "Imprimer" prints the same statement straight away, in portrait, through the hidden frame.
    await viewer.testId('fermer-apercu').click();
    await viewer.dialog.waitFor({ state: 'detached' });
    await page.getByTestId('btn-imprimer-equipe').click();
    const printed = async () => {
      for (const frame of page.frames().slice(1)) {
        const html = await frame.content().catch(() => '');
        if (html.includes('EQP-ONG')) return html;
      }
      return '';
    };
    await expect.poll(printed).toContain('Léa Moukala');
    expect(await printed()).toMatch(/portrait/i);
  });
});
