import { afterEach, describe, expect, it, vi } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { defaultStructure } from '../core/structure';
import { appFolderName, base64ToBytes, saveFile, shareFile, textToBase64 } from './saveFile';
import { plainLabel, recordSummary, shareOnWhatsapp, WHATSAPP_OPENED, whatsappUrl } from './whatsapp';

type Reply = (message: { commande: string; args: Record<string, unknown> }) => Promise<unknown>;

/** Installs a fake host bridge answering each command through `reply`. */
function withBridge(reply: Reply) {
  const calls: Array<{ commande: string; args: Record<string, unknown> }> = [];
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      talvek: {
        postMessage: async (raw: string) => {
          const message = JSON.parse(raw);
          calls.push(message);
          return reply(message);
        },
      },
    },
  };
  return calls;
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).webkit;
  vi.unstubAllGlobals();
});

describe('save file', () => {
  it('asks the host to write the file into the application folder', async () => {
    const calls = withBridge(async () =>
      JSON.stringify('C:\\Users\\awa\\Documents\\TALVEK Ombrel Pro\\a.pdf'),
    );
    const outcome = await saveFile('a.pdf', 'application/pdf', 'JVBERg==', true);
    expect(calls).toEqual([
      {
        commande: 'enregistrer_fichier_local',
        args: {
          dossierApp: 'TALVEK Ombrel Pro',
          nomFichier: 'a.pdf',
          contenuBase64: 'JVBERg==',
          ouvrirApres: true,
        },
      },
    ]);
    expect(outcome).toEqual({
      ok: true,
      chemin: 'C:\\Users\\awa\\Documents\\TALVEK Ombrel Pro\\a.pdf',
      message: 'Fichier enregistré dans : C:\\Users\\awa\\Documents\\TALVEK Ombrel Pro\\a.pdf',
    });
  });

  it('turns a host refusal into an outcome, never a throw', async () => {
    withBridge(async () => {
      throw new Error('Écriture fichier impossible : disque plein');
    });
    expect(await saveFile('a.csv', 'text/csv;charset=utf-8', '')).toEqual({
      ok: false,
      chemin: '',
      message: "Échec d'enregistrement Windows : Écriture fichier impossible : disque plein",
    });
  });

  it('tells where a shared file is ready', async () => {
    withBridge(async () => JSON.stringify('/home/awa/Documents/TALVEK Ombrel Pro/x.pdf'));
    const outcome = await shareFile('x.pdf', 'application/pdf', 'AA==', 'Titre');
    expect(outcome.message).toBe('Fichier prêt à partager : /home/awa/Documents/TALVEK Ombrel Pro/x.pdf');
  });

  it.each([
    ['TALVEK Ombrel Pro', 'TALVEK Ombrel Pro'],
    ['  Été / Öko: Pro  ', 'Ete  Oko Pro'],
    ['***', 'TALVEK'],
  ])('names the folder of %j %j', (name, folder) => {
    expect(appFolderName(name)).toBe(folder);
  });

  it('encodes text as UTF-8 base64, long texts included', () => {
    expect(textToBase64('\uFEFFÉté;"x"')).toBe(Buffer.from('\uFEFFÉté;"x"', 'utf8').toString('base64'));
    const long = 'é'.repeat(50000);
    expect(textToBase64(long)).toBe(Buffer.from(long, 'utf8').toString('base64'));
    expect(new TextDecoder().decode(base64ToBytes(textToBase64(long)))).toBe(long);
  });
});

describe('WhatsApp share', () => {
  it('builds the click-to-chat address from the digits of the number, and without one lets WhatsApp ask', () => {
    expect(whatsappUrl('Bonjour & merci', '+242 06-123 45 67')).toBe(
      'https://wa.me/242061234567?text=Bonjour%20%26%20merci',
    );
    expect(whatsappUrl('a', 'aucun')).toBe('https://wa.me/?text=a');
  });

  it('opens through the host, and in a new browsing context when the host refuses', async () => {
    const opened: unknown[][] = [];
    vi.stubGlobal('window', { open: (...args: unknown[]) => opened.push(args) });
    const calls = withBridge(async () => JSON.stringify(null));
    expect(await shareOnWhatsapp('salut')).toBe(WHATSAPP_OPENED);
    expect(calls[0]).toEqual({ commande: 'ouvrir_url_externe', args: { url: 'https://wa.me/?text=salut' } });
    expect(opened).toHaveLength(0);

    withBridge(async () => {
      throw new Error('refusé');
    });
    expect(await shareOnWhatsapp('salut', '242')).toBe(WHATSAPP_OPENED);
    expect(opened).toEqual([['https://wa.me/242?text=salut', '_blank', 'noopener,noreferrer']]);
  });

  it.each([
    [{ cle: 'distance_km', libelle: 'Distance parcourue' }, 'Kilométrage'],
    [{ cle: 'trajet', libelle: 'Kilométrage du véhicule' }, 'Kilométrage'],
    [{ cle: 'tarif_km', libelle: 'Tarif par km' }, 'Tarif par km'],
    [{ cle: 'nom_bailleur', libelle: 'Bailleur / Partenaire financier' }, 'Bailleur / Partenaire financier'],
    [{ cle: 'x', libelle: 'Montant (FCFA) versé à' }, 'Montant versé'],
    [{ cle: 'x', libelle: 'Réf. factures, devis &' }, 'Réf. factures, devis'],
    [{ cle: 'x', libelle: 'Date de' }, 'Date'],
    [{ cle: 'x', libelle: '(auto)' }, '(auto)'],
  ])('labels %o as %j', (field, label) => {
    expect(plainLabel(field)).toBe(label);
  });

  it('summarises a record: heading in bold, amounts always, other fields when filled', () => {
    const summary = recordSummary(
      moduleById('module1'),
      { code_projet: 'PRO-1', nom_bailleur: '  ', beneficiaires_cibles: 650 },
      { ...defaultStructure(), nomOrganisme: 'ONG Lumière' },
    );
    expect(summary.split('\n')).toEqual([
      '*ONG Lumière — Projet financé*',
      '- Code convention : PRO-1',
      '- Bénéficiaires visés : 650',
      '- Subvention accordée : 0 FCFA',
    ]);
  });
});
