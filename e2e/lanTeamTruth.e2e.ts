/**
 * What collaborators do stays true on the main device, with real parts only (the host window
 * under Xvfb, Chromium phones under a name mapped to loopback): a revocation made while another
 * person's first access is on its way holds, the team screen follows first accesses while it is
 * open, and a change based on an older version waits for the owner instead of replacing the
 * owner's newer edit.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostWindow } from './host/hostWindow';
import { ANDROID, PhoneBrowser, type CollaboratorPhone } from './pages/collaboratorPhone';
import { byTestId, createCollaborator, readMain, startSharing, until } from './pages/mainDeviceTeam';

const PROJECTS = 'projets_conventions_ong';

/** The accounts table row of one identifier: its first-access and status badges. */
function accountRow(host: HostWindow, identifiant: string): Promise<string> {
  return host.session.findText(byTestId(`ligne-compte-${identifiant}`)).catch(() => '');
}

describe('team data that stays true across devices', () => {
  let host: HostWindow;
  let phones: PhoneBrowser;
  let origin = '';
  const links: Record<string, string> = {};
  let awa: CollaboratorPhone;
  let ben: CollaboratorPhone;

  const access = (newPin: string) => ({
    password: 'initial1',
    pin: '111111',
    newPassword: 'personnel1',
    newPin,
  });

  beforeAll(async () => {
    host = await HostWindow.open();
    phones = await PhoneBrowser.launch();
    ({ origin } = await startSharing(host));
    links.awa = await createCollaborator(host, 'Awa Koné', 'awa', 'operateur', []);
    links.ben = await createCollaborator(host, 'Ben Mbemba', 'ben', 'gestionnaire', Object.values(links));
  }, 240_000);

  afterAll(async () => {
    await phones?.close();
    await host?.close();
  });

  it('keeps a revocation made while another first access is on its way, and the open team screen follows both', async () => {
    awa = await phones.phone(ANDROID);
    await awa.joinWithFirstAccess(origin, links.awa!, access('222222'));
    expect(
      await until(
        () => accountRow(host, 'awa'),
        (row) => row.includes('Personnalisé'),
      ),
    ).toContain('Personnalisé');

    // Ben's first access reaches the server; the owner revokes Awa before the next pull.
    ben = await phones.phone(ANDROID);
    await ben.joinWithFirstAccess(origin, links.ben!, access('333333'));
    await host.session.click(byTestId('btn-acces-awa'));

    await awa.byTestId('ecran-rejoindre-equipe').waitFor({ timeout: 15_000 });
    // The publication of the revocation ended her session on the server.
    expect(await awa.byTestId('erreur-rejoindre').innerText()).toBe('Session révoquée par le Propriétaire.');
    // Several pull periods later the revocation still holds, here and on the network.
    await new Promise((resolve) => setTimeout(resolve, 5_000));
    const rows = await until(
      async () => [await accountRow(host, 'awa'), await accountRow(host, 'ben')],
      ([a, b]) => a!.includes('Révoqué') && b!.includes('Personnalisé'),
    );
    expect(rows[0]).toContain('Révoqué');
    expect(rows[1]).toContain('Personnalisé');
    const salt = await awa.page.evaluate(async () => (await fetch('/api/wifi/salt?identifiant=awa')).status);
    expect(salt).toBe(403);
    await expect
      .poll(() => ben.byTestId('statut-wifi-secondaire').innerText())
      .toContain('Connecté au Wi-Fi équipe');
  });

  it("leaves a collaborator's change based on an older version to the owner, and shows the outcome to the phone", async () => {
    const read = () =>
      ben.page.evaluate(async () => {
        const token = sessionStorage.getItem('talvek-wifi-secondary-token') ?? '';
        const answer = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${token}` } });
        const body = (await answer.json()) as { tables: Record<string, Record<string, unknown>[]> };
        return body.tables.projets_conventions_ong!.find((r) => r.id === 'ex-module1-1')!;
      });
    const seen = await read();
    const version = Number(seen.version_enregistrement);
    // The owner's edit is in the main device's store before any publication carries it: written
    // where the sharing does not see it, so that the collaborator's change surely comes second.
    await host.session.executeAsync(
      `const [table, record, done] = arguments;
       const request = indexedDB.open('talvek_com_talvek_ombrel');
       request.onsuccess = () => {
         const tx = request.result.transaction([table], 'readwrite');
         tx.objectStore(table).put(record);
         tx.oncomplete = () => { request.result.close(); done(true); };
       };`,
      [
        PROJECTS,
        {
          ...seen,
          observations: 'Version du propriétaire',
          version_enregistrement: version + 1,
          op_uuid: 'edition-proprietaire',
        },
      ],
    );
    const sent = await ben.sendRaw({
      op_uuid: 'edition-ben',
      type: 'upsert',
      table: PROJECTS,
      record: { ...seen, observations: 'Version de Ben' },
      base_version: version,
    });
    expect(sent.status).toBe(200);

    await host.session.element(byTestId('modal-conflits-sync'), 15_000);
    expect(await host.session.findText(byTestId('badge-conflit'))).toBe('Conflit Wi-Fi (HTTP 409)');
    expect((await readMain(host, PROJECTS, 'ex-module1-1')).record?.observations).toBe(
      'Version du propriétaire',
    );
    await host.session.click(byTestId('conflit-garder-local'));
    const kept = await until(
      () => readMain(host, PROJECTS, 'ex-module1-1'),
      (v) => v.record?.version_enregistrement === version + 2,
    );
    expect(kept.record?.observations).toBe('Version du propriétaire');
    expect(kept.journal.at(-1)?.slice(2, 5)).toEqual([
      'CONFLIT_RESOLU_LOCAL',
      `${PROJECTS}:ex-module1-1`,
      `version=${version + 2}`,
    ]);
    expect((await until(read, (r) => r.observations === 'Version du propriétaire')).observations).toBe(
      'Version du propriétaire',
    );
  });

  it('refuses a record of another shape at the door, and sets the example flag on the main device', async () => {
    const base = { id: 'fiche-ben', code_projet: 'PRO-BEN-1', intitule_projet: 'Puits de Ben' };
    expect(
      await ben.sendRaw({
        op_uuid: 'forme-1',
        type: 'upsert',
        table: PROJECTS,
        record: { ...base, intitule_projet: { toString: 0 } },
      }),
    ).toEqual({
      status: 400,
      body: {
        ok: false,
        erreur:
          'Fiche refusée : le champ « intitule_projet » doit contenir un texte, un nombre, oui/non ou rien.',
      },
    });
    expect(
      (
        await ben.sendRaw({
          op_uuid: 'forme-2',
          type: 'upsert',
          table: PROJECTS,
          record: { ...base, est_exemple: true },
        })
      ).status,
    ).toBe(200);
    const stored = await until(
      () => readMain(host, PROJECTS, 'fiche-ben'),
      (v) => v.record != null,
    );
    expect(stored.record).toMatchObject({ intitule_projet: 'Puits de Ben', est_exemple: false });
  });
});
