/**
 * What other parts plug into the team screen: the local-network card comes first, the sync
 * buttons under the accounts, join links follow the server's address, and every stored change
 * is announced.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { TeamPage } from './pages/teamPage';
import { openHarnessPage, type HarnessPage } from './support/site';

let harness: HarnessPage;

beforeAll(async () => {
  harness = await openHarnessPage('e2e/harness/team-harness.tsx', 'teamHarnessReady');
}, 120_000);

afterAll(async () => {
  await harness?.close();
});

type Harness = { teamHarness: { changes: () => string[]; setAddress: (a: string | undefined) => void } };

describe('team screen slots', () => {
  it('places the network card and sync buttons, links invitations to the server and announces changes', async () => {
    const { page } = harness;
    const team = new TeamPage(page);
    const firstCard = await page
      .getByTestId('ecran-equipe')
      .evaluate((screen) => screen.firstElementChild?.textContent);
    expect(firstCard).toBe('Carte réseau local');
    expect(await page.getByTestId('sync-essai').count()).toBe(1);

    const origin = harness.url.replace(/\/+$/, '');
    const code = /\d{6}/.exec(
      await team.create({ nom: 'Awa', identifiant: 'awa', pin: '135790', motDePasse: 'sesame7' }),
    )?.[0];
    expect(await team.link().textContent()).toBe(`${origin}/rejoindre-equipe?invite=${code}`);

    // The server starts while the invitation is on show: its link moves to the server's address.
    await page.evaluate(() =>
      (globalThis as unknown as Harness).teamHarness.setAddress('http://192.168.1.20:47820/'),
    );
    await team.link().filter({ hasText: '192.168.1.20' }).waitFor();
    expect(await team.link().textContent()).toBe(`http://192.168.1.20:47820/rejoindre-equipe?invite=${code}`);
    expect(await team.invitationText().textContent()).toContain(
      `http://192.168.1.20:47820/rejoindre-equipe?invite=${code}`,
    );

    const again = /\d{6}/.exec(await team.invite('awa'))?.[0];
    expect(await team.link().textContent()).toBe(
      `http://192.168.1.20:47820/rejoindre-equipe?invite=${again}`,
    );
    await team.toggleAccess('awa');
    await team.verify(again ?? '');
    expect(await page.evaluate(() => (globalThis as unknown as Harness).teamHarness.changes())).toEqual([
      'compte',
      'invitation',
      'acces',
    ]);

    // A link too long for a QR code says so where the image would stand; the link stays usable.
    const long = `http://${'equipe-'.repeat(30)}.test:47820`;
    await page.evaluate(
      (address) => (globalThis as unknown as Harness).teamHarness.setAddress(address),
      long,
    );
    await page.getByTestId('qr-invitation-refus').waitFor();
    expect(await page.getByTestId('qr-invitation-refus').textContent()).toBe(
      "Ce lien est trop long pour tenir dans un QR Code : utilisez « Copier le lien » ou envoyez l'invitation sur WhatsApp.",
    );
    expect(await team.qr().count()).toBe(0);
    expect(await team.link().textContent()).toBe(`${long}/rejoindre-equipe?invite=${again}`);
  });
});
