import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CATALOGUE } from '../core/catalogue/catalogue';
import { readJournal } from '../core/store/journal';
import { putRaw, readAll, upsert } from '../core/store/records';
import { getEntry, putEntry } from '../core/store/entries';
import { defaultStructure, STRUCTURE_KEY } from '../core/structure';
import type { SaveOutcome } from '../documents/saveFile';
import { base64ToBytes } from '../documents/saveFile';
import { failWritesAfter } from '../test/faults';
import { ODD_VALUES, oddRecord } from '../test/oddValues';
import { PROJECTS, projectValues, storedRecord } from '../test/records';
import { openTestStore } from '../test/store';
import {
  backupFileBytes,
  BACKUP_ITERATIONS,
  encryptBackup,
  MAX_BACKUP_ITERATIONS,
  parseBackupText,
  passphraseLongEnough,
  readBackupFile,
  plainBackupFile,
} from './backupFile';
import { base64Of, exportBackup, RESTORE_FAILED, restoreBackup } from './backupFlow';

const PHRASE = 'baobab-2026';

/** A save operation that keeps the written files. */
function savedFiles() {
  const files: { name: string; type: string; text: string }[] = [];
  const save = async (name: string, type: string, base64: string): Promise<SaveOutcome> => {
    files.push({ name, type, text: new TextDecoder().decode(base64ToBytes(base64)) });
    return { ok: true, chemin: name, message: `Fichier « ${name} » téléchargé.` };
  };
  return { files, save };
}

/** A register with one record in two modules and a named identity; returns its backup file text. */
async function exportedRegister() {
  const source = await openTestStore();
  await upsert(source.store, PROJECTS, projectValues({ intitule_projet: 'Forage de Ngabé' }), 'chef');
  await upsert(source.store, CATALOGUE[3]!.table, { intitule_ressource: 'Relais Mbé' }, 'chef');
  const structure = { ...defaultStructure(), nomOrganisme: 'ONG Espoir (non enregistré)' };
  const { files, save } = savedFiles();
  const outcome = await exportBackup({ store: source.store, structure, passphrase: PHRASE, save });
  return { source, outcome, file: files[0]!, structure };
}

afterEach(() => vi.restoreAllMocks());

describe('backup export and restore', () => {
  it('brings the five stores and the identity back on an empty installation, with one journal entry', async () => {
    const { source, outcome, file, structure } = await exportedRegister();
    expect(outcome.saved).toBe(true);
    expect(outcome.message).toMatch(
      /^Sauvegarde chiffrée AES-256-GCM créée\. Fichier « ong-sauvegarde-\d{13}\.talvek\.json »/,
    );
    expect(file.name).toMatch(/^ong-sauvegarde-\d{13}\.talvek\.json$/);
    expect(file.type).toBe('application/json');

    const target = await openTestStore();
    const restored = await restoreBackup({
      store: target.store,
      fileText: file.text,
      passphrase: PHRASE,
      user: 'chef',
    });
    expect(restored.message).toBe('Sauvegarde restaurée : 5 module(s), 2 fiche(s).');
    expect(restored.structure?.nomOrganisme).toBe(structure.nomOrganisme);
    for (const m of CATALOGUE) {
      expect(await readAll(target.store, m.table)).toEqual(await readAll(source.store, m.table));
    }
    expect((await getEntry(target.store, 'parametres', STRUCTURE_KEY))?.valeur).toEqual(structure);
    const journal = await readJournal(target.store);
    expect(journal.map((e) => [e.action, e.cible, e.details])).toEqual([
      ['RESTAURATION_SAUVEGARDE', 'base_locale', 'tables=5;lignes=2'],
    ]);
  });

  it('writes the file exactly as a two-space indented JSON object with one byte per line', async () => {
    const { file } = await exportedRegister();
    const parsed = JSON.parse(file.text);
    expect(file.text).toBe(JSON.stringify(parsed, null, 2));
    expect(Object.keys(parsed)).toEqual([
      'version',
      'algorithme',
      'kdf',
      'iterations',
      'sel',
      'iv',
      'donnees',
    ]);
    expect(parsed).toMatchObject({
      version: 1,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: 600000,
    });
    expect([parsed.sel.length, parsed.iv.length]).toEqual([16, 12]);
    expect(file.text).toContain('"iv": [\n    ');
  });

  it('is opened by an independent AES-GCM implementation from the file format alone', async () => {
    const { file, source } = await exportedRegister();
    const f = JSON.parse(file.text) as { sel: number[]; iv: number[]; donnees: number[]; iterations: number };
    const key = pbkdf2Sync(PHRASE, Buffer.from(f.sel), f.iterations, 32, 'sha256');
    const sealed = Buffer.from(f.donnees);
    const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(f.iv));
    decipher.setAuthTag(sealed.subarray(sealed.length - 16));
    const plain = Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]);
    const content = JSON.parse(plain.toString('utf8'));
    expect(content.application).toBe('com.talvek.ombrel');
    expect(content[PROJECTS]).toEqual(await readAll(source.store, PROJECTS));
    expect(Object.keys(content)).toEqual([
      'application',
      'exporte_le',
      'structure',
      ...CATALOGUE.map((m) => m.table),
    ]);
  });

  it('draws a new salt and IV for every export', async () => {
    const a = await encryptBackup({ x: 1 }, PHRASE);
    const b = await encryptBackup({ x: 1 }, PHRASE);
    expect(a.sel).not.toEqual(b.sel);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.donnees).not.toEqual(b.donnees);
  });

  it('blames the passphrase only before the content opens, says why otherwise, and writes nothing', async () => {
    const { file } = await exportedRegister();
    const altered = JSON.parse(file.text);
    altered.donnees[5] = (altered.donnees[5] + 1) % 256;
    const sealedText = async (content: unknown) =>
      new TextDecoder().decode(await backupFileBytes(await encryptBackup(content, PHRASE, 1000)));
    const opened = 'La sauvegarde a bien été déchiffrée, mais';
    const cases: [string, string, string, string][] = [
      ['a wrong passphrase', file.text, 'autre-phrase', RESTORE_FAILED],
      ['an altered byte', JSON.stringify(altered, null, 2), PHRASE, RESTORE_FAILED],
      ['a text that is not JSON', '{"version": 1, ', PHRASE, RESTORE_FAILED],
      ['a file without its arrays', '{"version": 1}', PHRASE, RESTORE_FAILED],
      [
        'a content that is not an object',
        await sealedText([1, 2]),
        PHRASE,
        `${opened} son contenu est refusé : le contenu déchiffré est illisible. Rien n'a été restauré.`,
      ],
      [
        'a record without identifier',
        await sealedText({ [PROJECTS]: [storedRecord('r1'), { code_projet: 'X' }] }),
        PHRASE,
        `${opened} son contenu est refusé : la sauvegarde contient une fiche sans identifiant. Rien n'a été restauré.`,
      ],
      [
        'a store that fills up',
        file.text,
        PHRASE,
        `${opened} l'enregistrement a échoué : l'espace de stockage de cet appareil est plein. Rien n'a été restauré.`,
      ],
    ];
    const target = await openTestStore();
    await upsert(target.store, PROJECTS, projectValues({ intitule_projet: 'Déjà là' }), 'chef');
    await putEntry(target.store, 'parametres', STRUCTURE_KEY, { nomOrganisme: 'Locale' });
    const before = await readAll(target.store, PROJECTS);
    const journalBefore = await readJournal(target.store);
    for (const [label, text, passphrase, sentence] of cases) {
      const restoreWrites = label === 'a store that fills up' ? failWritesAfter(1) : undefined;
      try {
        await expect(
          restoreBackup({ store: target.store, fileText: text, passphrase, user: 'chef' }),
          label,
        ).rejects.toThrow(sentence);
      } finally {
        restoreWrites?.();
      }
    }
    expect(await readAll(target.store, PROJECTS)).toEqual(before);
    expect((await getEntry(target.store, 'parametres', STRUCTURE_KEY))?.valeur).toEqual({
      nomOrganisme: 'Locale',
    });
    expect(await readJournal(target.store)).toEqual(journalBefore);
  });

  it('writes records stored with nested values as their text, and restores them so', async () => {
    const source = await openTestStore();
    await putRaw(source.store, PROJECTS, [
      storedRecord('plain'),
      ...ODD_VALUES.map(([, value], i) => oddRecord(`odd-${i}`, value)),
    ]);
    const { files, save } = savedFiles();
    await exportBackup({ store: source.store, structure: defaultStructure(), passphrase: PHRASE, save });
    const target = await openTestStore();
    const restored = await restoreBackup({
      store: target.store,
      fileText: files[0]!.text,
      passphrase: PHRASE,
      user: 'chef',
    });
    expect(restored.message).toBe(`Sauvegarde restaurée : 5 module(s), ${ODD_VALUES.length + 1} fiche(s).`);
    const byId = new Map((await readAll(target.store, PROJECTS)).map((r) => [r.id, r]));
    expect(byId.get('plain')).toEqual(storedRecord('plain'));
    ODD_VALUES.forEach(([label, , text], i) =>
      expect(byId.get(`odd-${i}`), label).toEqual(
        storedRecord(`odd-${i}`, {
          intitule_projet: text,
          enveloppe_accordee: text,
          date_demarrage: text,
          statut: text,
        }),
      ),
    );
  });

  it('uses 600 000 iterations when the file names none', async () => {
    const { file } = await exportedRegister();
    const withoutCount = JSON.parse(file.text);
    delete withoutCount.iterations;
    const target = await openTestStore();
    const restored = await restoreBackup({
      store: target.store,
      fileText: JSON.stringify(withoutCount),
      passphrase: PHRASE,
      user: 'chef',
    });
    expect(restored.message).toBe('Sauvegarde restaurée : 5 module(s), 2 fiche(s).');
  });

  it.each([MAX_BACKUP_ITERATIONS + 1, 2 ** 31, -600000, 1.5, '600000'])(
    'refuses an iteration count of %j before deriving any key',
    async (iterations) => {
      const target = await openTestStore();
      const file = { ...plainBackupFile(await encryptBackup({}, PHRASE, 1000)), iterations };
      const derive = vi.spyOn(crypto.subtle, 'deriveKey');
      await expect(
        restoreBackup({
          store: target.store,
          fileText: JSON.stringify(file),
          passphrase: PHRASE,
          user: 'chef',
        }),
      ).rejects.toThrow(RESTORE_FAILED);
      expect(derive).not.toHaveBeenCalled();
    },
  );

  it('restores a file written with another accepted iteration count', async () => {
    const content = { [PROJECTS]: [storedRecord('r1')] };
    const sealed = await encryptBackup(content, PHRASE, 1000);
    const target = await openTestStore();
    const restored = await restoreBackup({
      store: target.store,
      fileText: new TextDecoder().decode(await backupFileBytes(sealed)),
      passphrase: PHRASE,
      user: 'chef',
    });
    expect(restored.message).toBe('Sauvegarde restaurée : 1 module(s), 1 fiche(s).');
    expect(restored.structure).toBeUndefined();
  });

  it.each([
    ['abcde', false],
    ['abcdef', true],
    ['😀😀😀', true],
    ['😀😀', false],
  ])('counts %s in UTF-16 code units (long enough: %s)', (phrase, ok) => {
    expect(passphraseLongEnough(phrase)).toBe(ok);
  });

  it('refuses to encrypt with a short passphrase', async () => {
    await expect(encryptBackup({}, 'abc')).rejects.toThrow(
      'La phrase de sauvegarde doit contenir au moins 6 caractères.',
    );
    expect(BACKUP_ITERATIONS).toBe(600000);
  });

  it('writes and encodes files longer than one slice exactly', async () => {
    // Every byte value, in an order that changes from one slice to the next.
    const long = Uint8Array.from({ length: 2_500_000 }, (_, i) => (i * 7919 + (i >> 13)) % 256);
    const sealed = { ...(await encryptBackup({}, PHRASE, 1000)), donnees: long };
    const bytes = await backupFileBytes(sealed, async () => undefined);
    const text = new TextDecoder().decode(bytes);
    expect(text).toBe(JSON.stringify(plainBackupFile(sealed), null, 2));
    expect(await base64Of(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(Buffer.from((await parseBackupText(text)).donnees).equals(Buffer.from(long))).toBe(true);
  }, 30_000);

  it.each([
    ['plain lines', '[0, 7,\n 255]'],
    ['an empty array', '[]'],
    ['tabs and returns', '[1,\t2\r\n,3]'],
    ['a leading zero', '[01, 2]'],
    ['a trailing comma', '[1, 2,]'],
    ['a leading comma', '[, 1]'],
    ['two commas', '[1,, 2]'],
    ['a value above 255', '[256]'],
    ['a four-digit value', '[1000]'],
    ['a decimal written as such', '[1.0, 2]'],
    ['an exponent', '[1e2]'],
    ['a negative value', '[-1]'],
    ['a nested array', '[[1], 2]'],
    ['a text', '["1"]'],
  ])('reads a ciphertext array with %s as the JSON parser does', async (_label, array) => {
    const text = `{"sel": [1], "iv": [2], "donnees": ${array}}`;
    let expected: unknown;
    try {
      expected = readBackupFile(JSON.parse(text));
    } catch (error) {
      expected = error;
    }
    let actual: unknown;
    try {
      actual = await parseBackupText(text);
    } catch (error) {
      actual = error;
    }
    if (expected instanceof Error) expect((actual as Error).message).toBe(expected.message);
    else expect(actual).toEqual(expected);
  });
});
