/**
 * The owner's side of team work, in the real host window: starting sharing, creating
 * collaborators, reading the main device's own store as it stands.
 */
import { expect } from 'vitest';
import type { HostWindow } from '../host/hostWindow';

export const MAPPED_HOST = 'talvek-maitre.test';
export const byTestId = (id: string): string => `[data-testid="${id}"]`;

/** Reads until `ok` holds or the time is up; answers the last value read. */
export async function until<T>(
  read: () => Promise<T>,
  ok: (value: T) => boolean,
  timeoutMs = 15_000,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value) || Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

export interface MainView {
  record?: Record<string, unknown>;
  journal: [number, string, string, string, string][];
}

/** One record and the journal of the main device's own store, read inside its window. */
export function readMain(host: HostWindow, table: string, id: string): Promise<MainView> {
  return host.session.executeAsync<MainView>(
    `const [table, id, done] = arguments;
     const request = indexedDB.open('talvek_com_talvek_ombrel');
     request.onsuccess = () => {
       const db = request.result;
       const tx = db.transaction([table, 'journal'], 'readonly');
       const record = tx.objectStore(table).get(id);
       const journal = tx.objectStore('journal').getAll();
       tx.oncomplete = () => {
         db.close();
         done({
           record: record.result,
           journal: journal.result
             .sort((a, b) => a.ordre_chaine - b.ordre_chaine)
             .map((e) => [e.ordre_chaine, e.utilisateur, e.action, e.cible, e.details]),
         });
       };
     };`,
    [table, id],
  );
}

/**
 * Creates the owner with PIN 246810, loads the examples, opens the team screen and starts
 * sharing; answers the server's origin under the name mapped to loopback.
 */
export async function startSharing(host: HostWindow): Promise<{ origin: string; base: URL }> {
  const { session } = host;
  await session.type(byTestId('champ-pin'), '246810');
  await session.click(byTestId('bouton-creer-proprietaire'));
  await session.element(byTestId('accueil'));
  await session.click(byTestId('bouton-parametres'));
  // The examples are in the store, and so in the snapshot the sharing starts with, once their
  // line shows. A loaded window has been seen to drop what the driver sends: clicked again then
  // (examples already there are left as they are).
  let made = '';
  for (let attempt = 0; attempt < 3 && !made.includes('exemples créés'); attempt += 1) {
    await session.click(byTestId('btn-generer-exemples'));
    made = await until(
      () => session.findText(byTestId('message-parametres')).catch(() => ''),
      (text) => text.includes('exemples créés'),
      10_000,
    );
  }
  expect(made, 'the examples').toContain('exemples créés');
  await session.click(byTestId('nav-equipe'));
  await session.click(byTestId('btn-toggle-wifi'));
  const badge = await until(
    () => session.findText(byTestId('badge-serveur-wifi')).catch(() => ''),
    (text) => text.startsWith('Actif · '),
    60_000,
  );
  expect(badge, 'the sharing badge').toMatch(/^Actif · /);
  const base = new URL(badge.replace('Actif · ', ''));
  return { origin: `http://${MAPPED_HOST}:${base.port}`, base };
}

/**
 * Types each field and reads the form back, typing again what did not arrive: on a loaded
 * machine the window has been seen to drop what the driver typed into this form.
 */
async function fillForm(host: HostWindow, fields: [string, string][]): Promise<void> {
  const { session } = host;
  const ids = fields.map(([field]) => field);
  let values: (string | null)[] = [];
  for (let attempt = 0; attempt < 3; attempt += 1) {
    for (const [field, value] of fields) {
      if (values.length > 0 && values[ids.indexOf(field)] === value) continue;
      await session.clear(byTestId(field));
      await session.type(byTestId(field), value);
    }
    values = await session.execute<(string | null)[]>(
      `return arguments[0].map((id) => document.querySelector('[data-testid="' + id + '"]')?.value ?? null);`,
      [ids],
    );
    if (values.every((value, i) => value === fields[i]![1])) return;
    console.warn(`The team form holds ${JSON.stringify(values)} after typing; typing again.`);
  }
  expect(values).toEqual(fields.map(([, value]) => value));
}

/** Fills the collaborator form (password "initial1", PIN 111111) and answers the new invitation link. */
export async function createCollaborator(
  host: HostWindow,
  nom: string,
  id: string,
  role: string,
  known: readonly string[],
): Promise<string> {
  const { session } = host;
  await fillForm(host, [
    ['collab-nom', nom],
    ['collab-id', id],
    ['collab-pin', '111111'],
    ['collab-mdp', 'initial1'],
  ]);
  await session.click(`${byTestId('collab-role')} option[value="${role}"]`);
  await session.click(byTestId('btn-creer-collab'));
  // Two PBKDF2 hashes of 600 000 rounds come first: on a loaded machine they take many seconds.
  const isNew = (link: string) => link.includes('/rejoindre-equipe?invite=') && !known.includes(link);
  const link = await until(
    () => session.findText(byTestId('lien-invitation-genere')).catch(() => ''),
    isNew,
    60_000,
  );
  if (isNew(link)) return link;
  const said = await session.findText(byTestId('message-equipe')).catch(() => '(aucun message)');
  throw new Error(`No new invitation link for ${id}; the team screen says: ${said}`);
}
