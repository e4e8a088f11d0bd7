// Over 400 lines: every backup case reads and writes the one file format, with its crypto checked against node's.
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
import { backupContent, backupContentBytes } from './backupContent';
import { encryptBackup } from './backupCrypto';
import {
  BACKUP_ITERATIONS,
  MAX_BACKUP_ITERATIONS,
  passphraseLongEnough,
  readBackupFile,
  plainBackupFile,
  type SealedBackup,
} from './backupFile';
import { backupFileBytes, parseBackupBlob, parseBackupText, writeBackupFile } from './backupFileText';
import { base64Of, exportBackup, RESTORE_FAILED, restoreBackup } from './backupFlow';
import { HostCommandError } from '../core/bridge';
import { MAX_PIECE_BYTES, PIECE_BYTES, PIECE_SIZE_KEY, pieceBytes, type PieceWriter } from './savedInPieces';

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
    const fromFile = await parseBackupBlob(new Blob([bytes as Uint8Array<ArrayBuffer>]), undefined, 100_003);
    expect(Buffer.from(fromFile.donnees).equals(Buffer.from(long))).toBe(true);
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
    // The text, and the file read from its bytes in slices small enough to split every value.
    for (const read of [() => parseBackupText(text), () => parseBackupBlob(new Blob([text]), undefined, 2)]) {
      let actual: unknown;
      try {
        actual = await read();
      } catch (error) {
        actual = error;
      }
      if (expected instanceof Error) expect((actual as Error).message).toBe(expected.message);
      else expect(actual).toEqual(expected);
    }
  });
});

/** A writer that keeps the pieces it receives, and can fail at a given piece. */
function pieceWriter(failAt?: { piece: number; error: Error }) {
  const pieces: Uint8Array[] = [];
  const events: string[] = [];
  const open = async (name: string): Promise<PieceWriter> => {
    events.push(`open ${name}`);
    return {
      write: async (piece) => {
        if (failAt && pieces.length === failAt.piece) throw failAt.error;
        pieces.push(piece.slice());
      },
      finish: async () => {
        events.push('finish');
        return {
          ok: true,
          chemin: `/documents/${name}`,
          message: `Fichier enregistré dans : /documents/${name}`,
        };
      },
      abandon: async () => {
        events.push('abandon');
      },
    };
  };
  const file = () => new Blob(pieces as Uint8Array<ArrayBuffer>[]);
  return { pieces, events, open, file };
}

describe('backup files in pieces', () => {
  async function sealedOf(length: number): Promise<SealedBackup> {
    // Every byte value, in an order that changes from one slice to the next.
    const donnees = Uint8Array.from({ length }, (_, i) => (i * 7919 + (i >> 13)) % 256);
    return { ...(await encryptBackup({}, PHRASE, 1000)), donnees };
  }

  it.each([16, 17, 1000, 1 << 16, PIECE_BYTES])(
    'writes in pieces of at most %i bytes exactly the file that one buffer holds',
    async (size) => {
      const sealed = await sealedOf(300_000);
      const whole = await backupFileBytes(sealed);
      const pieces: Uint8Array[] = [];
      await writeBackupFile(sealed, size, async (piece) => {
        pieces.push(piece);
      });
      expect(pieces.every((p) => p.length > 0 && p.length <= size)).toBe(true);
      expect(Buffer.concat(pieces).equals(Buffer.from(whole))).toBe(true);
      expect(new TextDecoder().decode(whole)).toBe(JSON.stringify(plainBackupFile(sealed), null, 2));
    },
    30_000,
  );

  it('writes the content as the compact JSON of the whole content, module by module', async () => {
    const records = Object.fromEntries(
      CATALOGUE.map((m, i) => [
        m.table,
        Array.from({ length: i * 2500 }, (_, n) => ({ id: `${m.id}-${n}`, texte: `Ngabé « ${n} » 🌍`, n })),
      ]),
    );
    const structure = { ...defaultStructure(), nomOrganisme: 'ONG Espoir' };
    const now = new Date('2026-03-01T08:00:00.000Z');
    const bytes = await backupContentBytes(structure, async (table) => records[table] ?? [], now);
    expect(new TextDecoder().decode(bytes)).toBe(JSON.stringify(backupContent(structure, records, now)));
  });

  it('exports through a writer in pieces and restores the file read in slices exactly', async () => {
    const source = await openTestStore();
    await putRaw(
      source.store,
      PROJECTS,
      Array.from({ length: 300 }, (_, i) =>
        storedRecord(`p-${i}`, { intitule_projet: `Forage ${i} de Ngabé` }),
      ),
    );
    const writer = pieceWriter();
    const outcome = await exportBackup({
      store: source.store,
      structure: defaultStructure(),
      passphrase: PHRASE,
      save: () => Promise.reject(new Error('no one-message save in the window')),
      pieces: writer.open,
      pieceBytes: 4096,
    });
    expect(outcome).toEqual({
      saved: true,
      message: expect.stringMatching(
        /^Sauvegarde chiffrée AES-256-GCM créée\. Fichier enregistré dans : \/documents\/ong-sauvegarde-\d{13}\.talvek\.json$/,
      ),
    });
    expect(writer.pieces.length).toBeGreaterThan(100);
    expect(writer.events.slice(1)).toEqual(['finish']);
    const text = await writer.file().text();
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));

    const target = await openTestStore();
    const restored = await restoreBackup({
      store: target.store,
      file: writer.file(),
      passphrase: PHRASE,
      user: 'chef',
    });
    expect(restored.message).toBe('Sauvegarde restaurée : 5 module(s), 300 fiche(s).');
    expect(await readAll(target.store, PROJECTS)).toEqual(await readAll(source.store, PROJECTS));
  });

  it('abandons a file whose piece failed: a host refusal is the save message, anything else is thrown', async () => {
    const source = await openTestStore();
    await upsert(source.store, PROJECTS, projectValues({ intitule_projet: 'Forage' }), 'chef');
    const request = {
      store: source.store,
      structure: defaultStructure(),
      passphrase: PHRASE,
      pieceBytes: 64,
    };
    const refused = pieceWriter({
      piece: 3,
      error: new HostCommandError(
        'ajouter_morceau_fichier_local',
        'Écriture fichier impossible : disque plein',
      ),
    });
    const save = vi.fn();
    expect(await exportBackup({ ...request, save, pieces: refused.open })).toEqual({
      saved: false,
      message: "Échec d'enregistrement Windows : Écriture fichier impossible : disque plein",
    });
    expect(refused.events.slice(1)).toEqual(['abandon']);

    const broken = pieceWriter({ piece: 2, error: new RangeError('plus de mémoire') });
    await expect(exportBackup({ ...request, save, pieces: broken.open })).rejects.toThrow('plus de mémoire');
    expect(broken.events.slice(1)).toEqual(['abandon']);
    expect(save).not.toHaveBeenCalled();
  });

  it.each([
    ['no setting', null, PIECE_BYTES],
    ['a small size for tests', '4096', 4096],
    ['the largest size', String(MAX_PIECE_BYTES), MAX_PIECE_BYTES],
    ['a size the host would refuse', String(MAX_PIECE_BYTES + 1), PIECE_BYTES],
    ['a size too small for a line', '15', PIECE_BYTES],
    ['a fraction', '4096.5', PIECE_BYTES],
    ['a text', 'petit', PIECE_BYTES],
  ])('takes the piece size from the device setting: %s', (_label, value, expected) => {
    const storage = {
      getItem: (key: string) => (key === PIECE_SIZE_KEY ? value : null),
      setItem() {},
      removeItem() {},
    };
    expect(pieceBytes(storage)).toBe(expected);
  });
});
