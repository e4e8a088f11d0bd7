/**
 * The team screen as the shell mounts it in the main device's window, over a stand-in for the
 * host's bridge: the accounts table follows writes made elsewhere (the network's pull), and
 * invitations made while sharing is off lead to the address the server will announce, with the
 * switch at hand to start it.
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { storedRecords, TeamPage } from './pages/teamPage';
import { openHarnessPage, type HarnessPage } from './support/site';

interface HostHarness {
  teamHarness: {
    putAccounts: (records: Record<string, unknown>[]) => Promise<void>;
    commands: () => string[];
    announce: (answer: unknown) => void;
    holdStart: () => void;
    releaseStart: () => void;
  };
}

const AWA = { nom: 'Awa Mboumba', identifiant: 'awa', pin: '135790', motDePasse: 'sesame7' };
const screenshots = process.env.TALVEK_SCREENSHOTS;

let harness: HarnessPage;
let work: string;

beforeAll(async () => {
  harness = await openHarnessPage('e2e/harness/team-harness.tsx', 'teamHarnessReady');
  work = await mkdtemp(join(tmpdir(), 'talvek-equipe-hote-'));
}, 120_000);

afterAll(async () => {
  await harness?.close();
  await rm(work, { recursive: true, force: true });
});

/** A fresh main device (its own empty store) with the team screen open. */
async function mainDevice(): Promise<{ page: Page; team: TeamPage }> {
  const page = await harness.browser.newPage();
  await page.goto(new URL('?hote', harness.url).href);
  await page.waitForFunction(() => (globalThis as Record<string, unknown>).teamHarnessReady === true);
  return { page, team: new TeamPage(page) };
}

function commands(page: Page): Promise<string[]> {
  return page.evaluate(() => (globalThis as unknown as HostHarness).teamHarness.commands());
}

async function asked(page: Page, command: string): Promise<number> {
  return (await commands(page)).filter((c) => c === command).length;
}

function codeOf(message: string): string {
  return /(\d{6})/.exec(message)?.[1] ?? '';
}

describe('team screen on the main device', () => {
  it('shows accounts as the store holds them while the screen stays open', async () => {
    const { page, team } = await mainDevice();
    await team.create(AWA);
    expect(await team.firstAccess('awa').textContent()).toBe('À personnaliser');

    // What the pull writes after a collaborator's first access through the Wi-Fi (new secrets,
    // first access done), with an account this screen has never read.
    const awa = (await storedRecords(page, 'comptes')).find((a) => a.identifiant === 'awa');
    const pulled = [
      { ...awa, premier_acces: false, pin_hash_hex: 'ab'.repeat(32) },
      {
        ...awa,
        id: 'compte-bintou',
        identifiant: 'bintou',
        nom_affiche: 'bintou',
        nom_complet: 'Bintou Sow',
      },
    ];
    await page.evaluate(
      (records) => (globalThis as unknown as HostHarness).teamHarness.putAccounts(records),
      pulled,
    );
    await team.firstAccess('awa').filter({ hasText: 'Personnalisé' }).waitFor();
    expect(await team.firstAccess('awa').textContent()).toBe('Personnalisé');
    expect(await team.row('bintou').innerText()).toMatch(/Bintou Sow[\s\S]*À personnaliser[\s\S]*Actif/);
  });

  it('links invitations to the announced address while sharing is off and starts sharing from them', async () => {
    const { page, team } = await mainDevice();
    const code = codeOf(await team.create(AWA));
    const announced = `http://192.168.1.20:47820/rejoindre-equipe?invite=${code}`;
    expect(await team.link().textContent()).toBe(announced);
    expect(await team.invitationText().textContent()).toContain(announced);
    const qr = join(work, 'qr.png');
    await team.qr().screenshot({ path: qr });
    expect(execFileSync('zbarimg', ['--raw', '-q', qr], { encoding: 'utf8' })).toBe(`${announced}\n`);
    expect(await team.sharingNotice().innerText()).toContain(
      'Ce lien fonctionnera dès que le partage Wi-Fi local sera activé.',
    );
    if (screenshots) {
      await page
        .getByTestId('bloc-invitation')
        .screenshot({ path: join(screenshots, 'invitation-partage-arrete.png') });
    }
    expect(await asked(page, 'demarrer_serveur_wifi')).toBe(0);

    // A double press starts the server once; the link moves to the address the server took.
    await page.evaluate(() => (globalThis as unknown as HostHarness).teamHarness.holdStart());
    await team.startSharingButton().dblclick();
    expect(await team.startSharingButton().isDisabled()).toBe(true);
    await page.evaluate(() => (globalThis as unknown as HostHarness).teamHarness.releaseStart());
    await team.sharingNotice().waitFor({ state: 'detached' });
    expect(await team.link().textContent()).toBe(`http://192.168.1.20:47821/rejoindre-equipe?invite=${code}`);
    // The message comes once the start has answered, which may be a moment after the link moved.
    await expect
      .poll(() => team.message().textContent())
      .toBe(
        "Partage Wi-Fi local actif sur http://192.168.1.20:47821. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
      );
    await expect
      .poll(() => page.getByTestId('badge-serveur-wifi').textContent())
      .toBe('Actif · http://192.168.1.20:47821');
    expect(await asked(page, 'demarrer_serveur_wifi')).toBe(1);

    // While the server runs its own address is used, without asking the host again.
    const announcements = await asked(page, 'adresse_serveur_wifi');
    const again = codeOf(await team.invite('awa'));
    expect(await team.link().textContent()).toBe(
      `http://192.168.1.20:47821/rejoindre-equipe?invite=${again}`,
    );
    expect(await asked(page, 'adresse_serveur_wifi')).toBe(announcements);

    // Stopped from the card, the shown link waits again; a host that cannot tell its address
    // leaves the page's own.
    await page.getByTestId('btn-toggle-wifi').click();
    await team.sharingNotice().waitFor();
    await page.evaluate(() => (globalThis as unknown as HostHarness).teamHarness.announce(null));
    const third = codeOf(await team.invite('awa'));
    expect(await team.link().textContent()).toBe(
      `${new URL(harness.url).origin}/rejoindre-equipe?invite=${third}`,
    );
    expect(await team.sharingNotice().count()).toBe(1);
  });
});
