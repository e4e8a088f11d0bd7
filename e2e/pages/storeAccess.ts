/**
 * Direct access to the application's IndexedDB from a test, around the application on purpose:
 * to add an account as another device would have, or to tamper with the journal.
 */
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';

const DATABASE = 'talvek_com_talvek_ombrel';

/** An account record with its PIN hashed as the application hashes it. */
export function accountRecord(
  identifiant: string,
  role: string,
  pin: string,
  actif = true,
): Record<string, unknown> {
  const sel = randomBytes(16).toString('hex');
  return {
    id: randomUUID(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: `Collaborateur ${identifiant}`,
    role,
    sel_hex: sel,
    pin_hash_hex: pbkdf2Sync(pin, Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex'),
    actif,
    cree_le: new Date().toISOString(),
  };
}

/** Writes one record into a store of the application's database. */
export async function putRecord(
  page: Page,
  storeName: string,
  record: Record<string, unknown>,
): Promise<void> {
  await page.evaluate(
    ([database, name, value]) =>
      new Promise<void>((resolve, reject) => {
        const request = indexedDB.open(database as string);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const tx = request.result.transaction(name as string, 'readwrite');
          tx.objectStore(name as string).put(value);
          tx.oncomplete = () => {
            request.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    [DATABASE, storeName, record] as const,
  );
}

/** Changes fields of the n-th journal entry in chain order (0 = oldest), hashes untouched. */
export async function alterJournalEntry(
  page: Page,
  index: number,
  patch: Record<string, unknown>,
): Promise<void> {
  await page.evaluate(
    ([database, at, changes]) =>
      new Promise<void>((resolve, reject) => {
        const request = indexedDB.open(database as string);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const tx = request.result.transaction('journal', 'readwrite');
          const all = tx.objectStore('journal').index('ordre_chaine').getAll();
          all.onsuccess = () => {
            const entry = all.result[at as number];
            tx.objectStore('journal').put({ ...entry, ...(changes as object) });
          };
          tx.oncomplete = () => {
            request.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    [DATABASE, index, patch] as const,
  );
}
