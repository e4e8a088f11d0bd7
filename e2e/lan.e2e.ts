/**
 * Team work over the office Wi-Fi with real parts only: the host window under Xvfb shares its
 * registers, and Chromium plays collaborators' phones. The phones reach the server under a name
 * mapped to loopback, so their pages are not a secure context, as on a real office network; the
 * address the main device announces is never contacted.
 */
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Response as PlaywrightResponse } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './host/hostWindow';
import { ANDROID, IPHONE, PhoneBrowser, type CollaboratorPhone } from './pages/collaboratorPhone';
import {
  byTestId,
  createCollaborator,
  readMain as readStore,
  startSharing,
  until,
} from './pages/mainDeviceTeam';

const PROJECTS = 'projets_conventions_ong';

function shot(name: string, base64OrBuffer: string | Buffer): void {
  const folder = process.env.TALVEK_SCREENSHOTS;
  if (!folder) return;
  writeFileSync(
    join(folder, name),
    typeof base64OrBuffer === 'string' ? Buffer.from(base64OrBuffer, 'base64') : base64OrBuffer,
  );
}

/** A record of the projects register and the journal, as the main device holds them. */
const readMain = (host: HostWindow, id: string) => readStore(host, PROJECTS, id);

// One scenario, step by step: each step starts where the previous one left the main device and
// the two phones (sharing started, accounts made, phones joined, records edited).
describe.sequential('scenario: team work over the office Wi-Fi, a main device and two phones', () => {
  let host: HostWindow;
  let phones: PhoneBrowser;
  let origin = '';
  const links: Record<string, string> = {};
  let awa: CollaboratorPhone;
  let ben: CollaboratorPhone;

  beforeAll(async () => {
    host = await HostWindow.open();
    phones = await PhoneBrowser.launch();
  });

  afterAll(async () => {
    await phones?.close();
    await host?.close();
  });

  it('starts sharing from the team screen and hands out invitation links on the announced address', async () => {
    const shared = await startSharing(host);
    origin = shared.origin;
    const base = shared.base;
    links.awa = await createCollaborator(host, 'Awa Koné', 'awa', 'operateur', Object.values(links));
    links.ben = await createCollaborator(host, 'Ben Mbemba', 'ben', 'gestionnaire', Object.values(links));
    expect(new URL(links.awa).origin).toBe(base.origin);
  }, 180_000);

  it('lets a phone join with the invitation, replace its password and PIN, and open the registers', async () => {
    awa = await phones.phone(ANDROID);
    await awa.joinWithFirstAccess(
      origin,
      links.awa!,
      { password: 'initial1', pin: '111111', newPassword: 'personnel1', newPin: '222222' },
      async () => {
        expect(await awa.page.evaluate(() => [isSecureContext, typeof crypto.subtle])).toEqual([
          false,
          'undefined',
        ]);
        shot('lan-phone-sign-in.png', await awa.page.screenshot({ fullPage: true }));
      },
    );
    await expect
      .poll(() => awa.byTestId('statut-wifi-secondaire').innerText())
      .toContain('Connecté au Wi-Fi équipe · Awa Koné (Opérateur)');
    await awa.openModule('module1');
    shot('lan-phone-module-list.png', await awa.page.screenshot({ fullPage: true }));
    const view = await until(
      () => readMain(host, 'ex-module1-1'),
      (v) => v.journal.length > 0,
    );
    expect(view.record).toBeDefined();
  });

  it("brings a phone's edit into the main device's store and journal under the collaborator's name", async () => {
    expect(await awa.edit('module1', 'ex-module1-1', 'observations', 'Vu sur le terrain par Awa')).toBe(
      'Modifications enregistrées.',
    );
    const view = await until(
      () => readMain(host, 'ex-module1-1'),
      (v) => v.record?.observations === 'Vu sur le terrain par Awa',
    );
    expect(view.record?.observations).toBe('Vu sur le terrain par Awa');
    expect(view.journal.at(-1)?.slice(1, 4)).toEqual(['awa', 'MODIFICATION', `${PROJECTS}:ex-module1-1`]);
  });

  it('queues two changes while the Wi-Fi is down and replays them in order when it comes back', async () => {
    const { page } = awa;
    await page.route('**/api/wifi/**', (route) => route.abort('internetdisconnected'));
    try {
      const queued =
        'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
      expect(await awa.edit('module1', 'ex-module1-2', 'observations', 'Hors ligne, premier passage')).toBe(
        queued,
      );
      expect(await awa.edit('module1', 'ex-module1-2', 'observations', 'Hors ligne, second passage')).toBe(
        queued,
      );
      await expect
        .poll(() => awa.byTestId('statut-wifi-secondaire').innerText())
        .toContain('Hors ligne (brouillons locaux actifs)');
      expect(await awa.byTestId('compteur-brouillons-wifi').innerText()).toContain(
        '2 opération(s) en attente',
      );
    } finally {
      await page.unroute('**/api/wifi/**');
    }
    await awa.byTestId('compteur-brouillons-wifi').waitFor({ state: 'detached', timeout: 15_000 });
    const view = await until(
      () => readMain(host, 'ex-module1-2'),
      (v) => v.record?.observations === 'Hors ligne, second passage',
    );
    expect(view.record?.observations).toBe('Hors ligne, second passage');
    const edits = view.journal.filter((e) => e[3] === `${PROJECTS}:ex-module1-2` && e[1] === 'awa');
    expect(edits.map((e) => e[4])).toEqual(['version=2', 'version=3']);
    // Back on the Wi-Fi for what follows (the status turns at the next poll).
    await expect
      .poll(() => awa.byTestId('statut-wifi-secondaire').innerText(), { timeout: 15_000 })
      .toContain('Connecté au Wi-Fi équipe');
  });

  it('keeps a change on the phone while the main device cannot write its state file, and delivers it after', async () => {
    const stateFile = join(host.dataFolder, 'TALVEK', 'com.talvek.ombrel', 'wifi_state.json');
    // A folder where the file goes: every write of it fails until the folder is gone.
    rmSync(stateFile, { force: true });
    mkdirSync(join(stateFile, 'bloque'), { recursive: true });
    try {
      expect(await awa.edit('module1', 'ex-module1-1', 'observations', 'Gardé malgré le disque')).toBe(
        "L'appareil maître n'a pas pu enregistrer la modification sur son disque : elle reste en attente sur votre appareil et sera renvoyée.",
      );
      expect(await awa.byTestId('compteur-brouillons-wifi').innerText()).toContain(
        '1 opération(s) en attente',
      );
      await new Promise((resolve) => setTimeout(resolve, 5000)); // a poll goes by: still refused, still queued
      expect(await awa.byTestId('compteur-brouillons-wifi').innerText()).toContain(
        '1 opération(s) en attente',
      );
    } finally {
      rmSync(stateFile, { recursive: true, force: true });
    }
    await awa.byTestId('compteur-brouillons-wifi').waitFor({ state: 'detached', timeout: 15_000 });
    const view = await until(
      () => readMain(host, 'ex-module1-1'),
      (v) => v.record?.observations === 'Gardé malgré le disque',
    );
    expect(view.record?.observations).toBe('Gardé malgré le disque');
  });

  it('raises the conflict dialog on the phone when another device changed the record first', async () => {
    ben = await phones.phone(IPHONE);
    await ben.joinWithFirstAccess(origin, links.ben!, {
      password: 'initial1',
      pin: '111111',
      newPassword: 'personnel2',
      newPin: '333333',
    });
    await ben.openModule('module1');
    await awa.startEdit('module1', 'ex-module1-3', 'observations', 'Version de Awa');
    expect(await ben.edit('module1', 'ex-module1-3', 'observations', 'Version de Ben')).toBe(
      'Modifications enregistrées.',
    );
    await awa.byTestId('bouton-enregistrer').click();
    const dialog = awa.byTestId('modal-conflits-sync');
    await dialog.waitFor();
    expect(await awa.byTestId('badge-conflit').innerText()).toBe('Conflit Wi-Fi (HTTP 409)');
    shot('lan-phone-conflict.png', await awa.page.screenshot({ fullPage: true }));
    await awa.byTestId('conflit-garder-local').click();
    await dialog.waitFor({ state: 'detached' });
    const view = await until(
      () => readMain(host, 'ex-module1-3'),
      (v) => v.record?.observations === 'Version de Awa',
    );
    expect(view.record?.observations).toBe('Version de Awa');
  });

  it("shows on one phone another phone's change, asking only for what changed since its revision", async () => {
    const polls: { url: string; body: Record<string, unknown> }[] = [];
    const listen = async (response: PlaywrightResponse) => {
      if (!response.url().includes('/api/wifi/snapshot')) return;
      const body = (await response.json().catch(() => ({}))) as Record<string, unknown>;
      polls.push({ url: response.url(), body });
    };
    awa.page.on('response', listen);
    try {
      const title = 'Forage solaire de Ngabé (relevé par Ben)';
      expect(await ben.edit('module1', 'ex-module1-2', 'intitule_projet', title)).toBe(
        'Modifications enregistrées.',
      );
      await expect
        .poll(() => awa.page.locator('tr[data-id="ex-module1-2"]').innerText(), { timeout: 20_000 })
        .toContain(title);
      // The phone asked with the revision it held and was sent the record, not the registers. The
      // listener reads each answer's body after the page got it: the row may show first.
      const carrying = () => polls.find((p) => JSON.stringify(p.body).includes('relevé par Ben'));
      await expect.poll(carrying, { timeout: 10_000 }).toBeDefined();
      expect(polls.every((p) => new URL(p.url).searchParams.has('depuis'))).toBe(true);
      const carried = carrying();
      expect(carried?.body.tables).toBeUndefined();
      expect(carried?.body.depuis).toEqual(expect.any(Number));
    } finally {
      awa.page.off('response', listen);
    }
  });

  it("refuses an operator's delete with the main device's sentence", async () => {
    const answer = await awa.sendRaw({
      op_uuid: 'suppression-awa',
      type: 'delete',
      table: PROJECTS,
      id: 'ex-module1-1',
    });
    expect(answer).toEqual({
      status: 403,
      body: {
        ok: false,
        erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.',
      },
    });
    expect((await readMain(host, 'ex-module1-1')).record).toBeDefined();
  });

  it('shows both devices on the team card and signs the revoked phone out', async () => {
    const { session } = host;
    const heading = await until(
      () => session.waitForText(`${byTestId('appareils-wifi')} h3`),
      (text) => text.endsWith('(2)'),
    );
    expect(heading).toBe('Appareils secondaires connectés (2)');
    await session.execute(`document.querySelector('[data-testid="carte-wifi-local"]').scrollIntoView();`);
    shot('lan-main-team-card.png', await session.screenshot());
    await session.execute(
      `const row = [...document.querySelectorAll('[data-testid="ligne-appareil-wifi"]')].find((r) => r.textContent.includes('(awa)'));
       row.querySelector('[data-testid="btn-revoquer-appareil-wifi"]').click();`,
    );
    await awa.byTestId('ecran-rejoindre-equipe').waitFor({ timeout: 15_000 });
    expect(await awa.byTestId('erreur-rejoindre').innerText()).toBe('Session révoquée par le Propriétaire.');
    await expect
      .poll(() => ben.byTestId('statut-wifi-secondaire').innerText())
      .toContain('Connecté au Wi-Fi équipe');
    // A pull of an earlier test's change may be journaled after it: the revocation is among the last.
    const journal = (await readMain(host, 'ex-module1-1')).journal;
    expect(journal.slice(-3).map((entry) => entry.slice(2, 4))).toContainEqual([
      'REVOCATION_APPAREIL_WIFI',
      'awa (Téléphone / Tablette Android)',
    ]);
  });

  it("refuses the owner's account on a phone with the main device's sentence, and a replayed sign-in", async () => {
    const visitor = await phones.phone(ANDROID);
    expect(await visitor.signInDirectly(origin, 'proprietaire', '246810')).toBe(
      "Le compte Propriétaire travaille sur l'appareil maître : il ne se connecte pas par le Wi-Fi.",
    );
    expect(await visitor.signInDirectly(origin, 'personne', '123456', 'devine123')).toBe(
      'Identifiant, code PIN ou mot de passe incorrect.',
    );
    const replay = await visitor.replayNextSignIn();
    expect(await visitor.signInDirectly(origin, 'ben', '333333', 'personnel2')).toBe('');
    expect(await replay()).toEqual({
      status: 401,
      body: { ok: false, erreur: 'Défi de connexion expiré ou déjà utilisé : recommencez la connexion.' },
    });
  });
});
