/**
 * An encrypted backup in the real window: written through the host in many pieces (the device's
 * piece size is set small, so that a register of a few hundred records spans dozens of pieces),
 * then restored in a fresh installation, record for record.
 */
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CATALOGUE } from '../../ui/core/catalogue/catalogue';
import { HostWindow } from './hostWindow';

const byTestId = (id: string): string => `[data-testid="${id}"]`;
const PIECE = 4096;
const PHRASE = 'baobab-fenetre-2026';
const PER_MODULE = 60;

/** Page script: the records of the five module stores and the stored identity, in key order. */
const DUMP = `
const done = arguments[arguments.length - 1];
const tables = arguments[0];
const request = indexedDB.open('talvek_com_talvek_ombrel');
request.onerror = () => done({ error: String(request.error) });
request.onsuccess = () => {
  const db = request.result;
  const tx = db.transaction([...tables, 'parametres'], 'readonly');
  const out = {};
  for (const table of tables) tx.objectStore(table).getAll().onsuccess = (e) => { out[table] = e.target.result; };
  tx.objectStore('parametres').getAll().onsuccess = (e) => {
    out.parametres = e.target.result.filter((entry) => entry.cle === 'structure');
  };
  tx.oncomplete = () => { db.close(); done(out); };
};`;

/** Page script: records written straight into the stores, with texts beyond ASCII. */
const FILL = `
const done = arguments[arguments.length - 1];
const [tables, count] = [arguments[0], arguments[1]];
const request = indexedDB.open('talvek_com_talvek_ombrel');
request.onerror = () => done(String(request.error));
request.onsuccess = () => {
  const db = request.result;
  const tx = db.transaction(tables, 'readwrite');
  tables.forEach((table, t) => {
    for (let i = 0; i < count; i++) {
      tx.objectStore(table).put({
        id: table + '-' + i, op_uuid: 'op-' + t + '-' + i, version_enregistrement: 1 + (i % 3),
        cree_le: '2026-01-01T00:00:00.000Z', modifie_le: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
        est_exemple: false, est_formation: i % 7 === 0,
        libelle: 'Forage n° ' + i + ' à Ngabé — « eau potable » 🌍', montant: i * 1250,
      });
    }
  });
  tx.oncomplete = () => { db.close(); done(''); };
  tx.onerror = () => done(String(tx.error));
};`;

/** Page script: records every bridge call's command and message length from now on. */
const SPY = `
const handler = window.webkit.messageHandlers.talvek;
const post = handler.postMessage.bind(handler);
window.__appels = [];
// Kept alive, or the engine may collect this wrapper and hand the page a fresh, unwatched one.
window.__pont = handler;
handler.postMessage = (message) => {
  window.__appels.push([JSON.parse(message).commande, message.length]);
  return post(message);
};`;

async function createOwner(window: HostWindow): Promise<void> {
  await window.session.type(byTestId('champ-pin'), '246810');
  await window.session.click(byTestId('bouton-creer-proprietaire'));
  await window.session.element(byTestId('accueil'));
}

async function messageMatching(window: HostWindow, pattern: RegExp): Promise<string> {
  let text = '';
  for (let tries = 0; tries < 600 && !pattern.test(text); tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    text = await window.session.findText(byTestId('message-parametres')).catch(() => '');
  }
  if (pattern.test(text)) return text;
  // What the window shows instead (the dialog's error or step, another screen).
  const shown = await window.session
    .execute<string>(
      `const dialog = document.querySelector('[data-testid="modal-sauvegarde"]');
       return dialog ? 'dialog: ' + dialog.innerText : 'no dialog; ' + document.querySelector('main')?.innerText.slice(0, 300);`,
    )
    .catch((error: unknown) => String(error));
  return `${text} [the window shows: ${shown}]`;
}

async function submitPassphrase(window: HostWindow): Promise<void> {
  await window.session.type(byTestId('input-phrase-sauvegarde'), PHRASE);
  await window.session.click(byTestId('confirmer-sauvegarde'));
}

/**
 * Fills the window's register, exports it from the settings with small pieces, checks the calls
 * and the file; answers the file's path and the stores as they were exported.
 */
async function exportInPieces(
  source: HostWindow,
  tables: string[],
): Promise<{ path: string; exported: Record<string, unknown> }> {
  await createOwner(source);
  expect(await source.session.executeAsync<string>(FILL, [tables, PER_MODULE])).toBe('');
  await source.session.click(byTestId('bouton-parametres'));
  await source.session.execute(`localStorage.setItem('talvek-sauvegarde-morceau-v1', '${PIECE}'); ${SPY}`);
  await source.session.click(byTestId('btn-exporter-sauvegarde'));
  await submitPassphrase(source);
  const message = await messageMatching(source, /créée/);
  const shown = /^Sauvegarde chiffrée AES-256-GCM créée\. Fichier enregistré dans : (.+?\.talvek\.json)/.exec(
    message,
  );
  expect(shown, message).not.toBeNull();
  const path = shown?.[1] ?? '';

  // Many pieces, none larger than the setting asks, and the whole file in none of them.
  const calls = await source.session.execute<[string, number][]>('return window.__appels;');
  const commands = calls.map(([command]) => command);
  expect(commands[0]).toBe('commencer_fichier_local');
  expect(commands.at(-1)).toBe('terminer_fichier_local');
  const pieces = commands.filter((c) => c === 'ajouter_morceau_fichier_local').length;
  expect(pieces).toBeGreaterThan(20);
  expect(commands).toHaveLength(pieces + 2);
  expect(Math.max(...calls.map(([, length]) => length))).toBeLessThan((PIECE * 4) / 3 + 200);

  // In the documents folder, complete, and nothing left beside it.
  const folder = join(source.documents, readdirSync(source.documents)[0] ?? '');
  expect(path).toMatch(/\/ong-sauvegarde-\d{13}\.talvek\.json$/);
  expect(readdirSync(folder)).toEqual([path.slice(folder.length + 1)]);
  const text = readFileSync(path, 'utf8');
  expect(text.length).toBeGreaterThan(pieces * PIECE - PIECE);
  expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
  return { path, exported: await source.session.executeAsync(DUMP, [tables]) };
}

describe('an encrypted backup in the window', () => {
  it('is written in many pieces into Documents and restores exactly in a fresh installation', async () => {
    const tables = CATALOGUE.map((m) => m.table);
    const source = await HostWindow.open();
    try {
      let written: { path: string; exported: Record<string, unknown> };
      try {
        written = await exportInPieces(source, tables);
      } finally {
        await source.close(true);
      }
      const target = await HostWindow.open();
      try {
        await createOwner(target);
        await target.session.click(byTestId('bouton-parametres'));
        await target.session.type(byTestId('input-restaurer-sauvegarde'), written.path);
        await submitPassphrase(target);
        const message = await messageMatching(target, /restaurée/);
        // The message box ends with its close button's text.
        expect(message).toMatch(
          new RegExp(`^Sauvegarde restaurée : 5 module\\(s\\), ${5 * PER_MODULE} fiche\\(s\\)\\.`),
        );
        const restored = await target.session.executeAsync<Record<string, unknown>>(DUMP, [tables]);
        expect(restored).toEqual(written.exported);
      } finally {
        await target.close();
      }
    } finally {
      rmSync(source.root, { recursive: true, force: true });
    }
  }, 180_000);
});
