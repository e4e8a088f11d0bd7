import { afterEach, describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import type { RecordValues } from '../core/catalogue/types';
import { buildCsv, csvFileName, csvReader, splitCsvLine } from './csv';
import type { LocalStore } from '../core/store/database';
import { readJournal, verifyJournal } from '../core/store/journal';
import { readAll, upsertMany } from '../core/store/records';
import { failWritesAfter } from '../test/faults';
import { PROJECTS as PROJECT_TABLE } from '../test/records';
import { openTestStore } from '../test/store';
import { IMPORT_BATCH, importCsv } from './csvTransfer';

const PROJECTS = moduleById('module1');
const FINANCE = moduleById('module5');
const NOW = () => new Date(2026, 10, 20, 9, 15, 42, 518);

function readBack(text: string, module = PROJECTS): RecordValues[] {
  const reader = csvReader(module, text, NOW);
  return reader ? reader.lignes.map((line) => reader.record(line)) : [];
}

describe('CSV export', () => {
  it('writes a BOM, label headings, raw values and CRLF between records only', () => {
    const text = buildCsv(PROJECTS, [
      {
        id: 'x',
        code_projet: 'PRO-1',
        intitule_projet: 'Puits; latrines',
        beneficiaires_cibles: 2.5,
        enveloppe_accordee: 18500000,
      },
    ]);
    expect(text.startsWith('\uFEFFCode convention;Date démarrage;Titre officiel du projet;')).toBe(true);
    const [, row] = text.split('\r\n');
    expect(row).toBe('PRO-1;;"Puits; latrines";;;;2.5;18500000;;');
    expect(text.endsWith('\r\n')).toBe(false);
    expect(text).not.toContain('x;');
  });

  it('neutralises text that a spreadsheet would run as a formula, and leaves numbers alone', () => {
    const text = buildCsv(PROJECTS, [
      {
        code_projet: '=HYPERLINK("http://x";"clic")',
        intitule_projet: '+33 612',
        nom_bailleur: '-Fonds',
        zone_intervention: '@SUM(A1)',
        observations: "'=deja",
        beneficiaires_cibles: -4,
        enveloppe_accordee: -18500,
      },
    ]);
    const [, row] = text.split('\r\n');
    expect(splitCsvLine(row ?? '', ';')).toEqual([
      '\'=HYPERLINK("http://x";"clic")',
      '',
      "'+33 612",
      "'-Fonds",
      '',
      "'@SUM(A1)",
      '-4',
      '-18500',
      '',
      "''=deja",
    ]);
  });

  it('names the file after the module and the day', () => {
    expect(csvFileName('module3', new Date(2026, 0, 5))).toBe('module3-05-01-2026.csv');
  });
});

describe('CSV round trip', () => {
  const awkward: RecordValues = {
    code_projet: 'PRO-2026-0001',
    intitule_projet: 'Cantine "Espoir" ; école de Boko',
    nom_bailleur: 'Fonds A, B et C',
    beneficiaires_cibles: 380,
    enveloppe_accordee: 8900000,
    statut: 'En exécution',
  };

  it.each([
    ['as exported', (text: string) => text],
    ['without the byte order mark', (text: string) => text.slice(1)],
    ['with LF line ends', (text: string) => text.replace(/\r\n/g, '\n')],
    ['with blank lines between records', (text: string) => text.replace(/\r\n/g, '\r\n  \r\n')],
  ])('reads back a file %s', (_, alter) => {
    const [record] = readBack(alter(buildCsv(PROJECTS, [awkward])));
    expect(record).toMatchObject(awkward);
    expect(record?.est_exemple).toBe(false);
  });

  it.each([
    [
      'comma separator, key and label headings in any case, unknown heading ignored',
      'CODE_PROJET,titre officiel du projet,Couleur,enveloppe_accordee\nP-9,Forage,bleu,"1 250 000,50"',
      { code_projet: 'P-9', intitule_projet: 'Forage', enveloppe_accordee: 1250000.5 },
    ],
    ['letters in an amount', 'code_projet;enveloppe_accordee\nP-1;beaucoup', { enveloppe_accordee: 0 }],
    ['empty amount', 'code_projet;enveloppe_accordee\nP-1;', { enveloppe_accordee: 0 }],
    [
      'a quote opening inside a field',
      'code_projet;intitule_projet\nP-1;ab"c;d"e',
      { intitule_projet: 'abc;de' },
    ],
    [
      'blanks around fields',
      'code_projet ; intitule_projet\n  P-1  ;  Puits  ',
      { code_projet: 'P-1', intitule_projet: 'Puits' },
    ],
  ])('%s', (_, text, expected) => {
    expect(readBack(text)[0]).toMatchObject(expected);
  });

  it('gives back formula-like texts exactly as they were entered', () => {
    const entered: RecordValues = {
      code_projet: '=1+2',
      intitule_projet: "'@déjà cité",
      nom_bailleur: "'ordinaire",
      zone_intervention: "''+x",
      observations: '-',
      beneficiaires_cibles: -3,
      enveloppe_accordee: -250,
    };
    expect(readBack(buildCsv(PROJECTS, [entered]))[0]).toMatchObject(entered);
  });

  it('ignores values past the headings and gives missing fields their automatic values', () => {
    const [record] = readBack('intitule_projet;statut\nPuits;En exécution;extra;encore');
    expect(record).toMatchObject({
      intitule_projet: 'Puits',
      statut: 'En exécution',
      code_projet: 'PRO-2026-2518',
      date_demarrage: '20/11/2026',
    });
    expect(Object.values(record ?? {})).not.toContain('extra');
  });

  it('computes the formula fields of the imported record', () => {
    const [record] = readBack('montant_attendu;montant_verse;reste_a_payer\n1000;250;9', FINANCE);
    expect(record?.reste_a_payer).toBe(750);
  });

  it('cuts a quoted line break, since lines are split before quotes are read', () => {
    const text = buildCsv(PROJECTS, [{ code_projet: 'P-1', intitule_projet: 'ligne un\nligne deux' }]);
    expect(text).toContain('"ligne un\nligne deux"');
    const records = readBack(text);
    expect(records[0]?.intitule_projet).toBe('ligne un');
  });

  it.each([
    ['a;b;"c;d";"e ""f"""', ';', ['a', 'b', 'c;d', 'e "f"']],
    ['a,b', ';', ['a,b']],
    ['', ';', ['']],
  ])('splits %j on %s', (line, separator, fields) => {
    expect(splitCsvLine(line, separator)).toEqual(fields);
  });
});

describe('CSV import', () => {
  const file = (text: string | Uint8Array) => new Blob([text as BlobPart]);
  const collecting = () => {
    const saved: RecordValues[] = [];
    return { saved, save: async (values: RecordValues) => (saved.push(values), true) };
  };

  it('refuses a reader role before reading anything', async () => {
    const { saved, save } = collecting();
    const result = await importCsv(PROJECTS, file('code_projet\nP-1'), { peutEcrire: false, save });
    expect(result.message).toBe('Rôle Lecteur : import CSV refusé.');
    expect(saved).toHaveLength(0);
  });

  it('says when the file has no data line', async () => {
    const result = await importCsv(PROJECTS, file('\uFEFFcode_projet\r\n  \r\n'), {
      peutEcrire: true,
      ...collecting(),
    });
    expect(result.message).toBe('Le fichier CSV ne contient aucune donnée à importer.');
  });

  it('counts only the saves that succeed and reports progress', async () => {
    const progress: number[] = [];
    let calls = 0;
    const result = await importCsv(PROJECTS, file('code_projet\nP-1\nP-2\nP-3'), {
      peutEcrire: true,
      save: async () => ++calls !== 2,
      onProgress: (done) => progress.push(done),
    });
    expect(result).toEqual({
      ok: true,
      importes: 2,
      message: '2 ligne(s) importée(s) depuis le fichier CSV.',
    });
    expect(progress).toEqual([1, 2, 3]);
  });

  it('says how many lines were saved and at which line a failing save stopped it', async () => {
    let calls = 0;
    const result = await importCsv(PROJECTS, file('code_projet\nP-1\n\nP-2\nP-3'), {
      peutEcrire: true,
      save: async () => {
        if (++calls === 3) throw new Error('stockage plein');
        return true;
      },
    });
    expect(result).toEqual({
      ok: false,
      importes: 2,
      arretLigne: 5,
      message:
        'Import CSV arrêté à la ligne 5 (stockage plein). 2 ligne(s) importée(s) avant elle restent ' +
        "enregistrées : retirez-les du fichier avant de l'importer à nouveau.",
    });
  });

  it.each([
    ['one by one', false],
    ['in batches', true],
  ])('stops %s at a cell longer than a field may hold, keeping the lines before it', async (_, batched) => {
    const saved: RecordValues[] = [];
    const full = 'x'.repeat(10_000);
    const text = ['code_projet;observations', `P-1;${full}`, 'P-2;court', `P-3;${full}y`, 'P-4;'].join('\n');
    const result = await importCsv(PROJECTS, file(text), {
      peutEcrire: true,
      save: async (values) => (saved.push(values), true),
      ...(batched ? { saveBatch: async (list: RecordValues[]) => (saved.push(...list), { ok: true }) } : {}),
    });
    expect(result).toMatchObject({ ok: false, importes: 2, arretLigne: 4 });
    expect(result.message).toMatch(
      /^Import CSV arrêté à la ligne 4 \(Le champ « observations » dépasse 10\s000 caractères\)\. 2 ligne/,
    );
    expect(saved.map((r) => [r.code_projet, String(r.observations).length])).toEqual([
      ['P-1', 10_000],
      ['P-2', 5],
    ]);
  });

  describe('in batches over the store', () => {
    let restore: (() => void) | undefined;
    afterEach(() => {
      restore?.();
      restore = undefined;
    });
    const csvOf = (n: number) =>
      ['code_projet;statut', ...Array.from({ length: n }, (_, i) => `P-${i + 1};En exécution`)].join('\n');
    const batchOptions = (store: LocalStore, progress: number[] = []) => ({
      peutEcrire: true,
      save: async () => false,
      saveBatch: async (list: RecordValues[]) => {
        try {
          await upsertMany(store, PROJECT_TABLE, list, 'awa');
          return { ok: true };
        } catch (error) {
          return { ok: false, message: error instanceof DOMException ? 'espace plein' : undefined };
        }
      },
      onProgress: (done: number) => progress.push(done),
    });

    it('writes each line with its version and its journal entry, in file order', async () => {
      const { store } = await openTestStore();
      const progress: number[] = [];
      const n = IMPORT_BATCH + 3;
      const result = await importCsv(PROJECTS, file(csvOf(n)), batchOptions(store, progress));
      expect(result).toMatchObject({ ok: true, importes: n });
      expect(progress).toEqual([IMPORT_BATCH, n]);
      const records = await readAll(store, PROJECT_TABLE);
      expect(records).toHaveLength(n);
      expect(records.every((r) => r.version_enregistrement === 1)).toBe(true);
      const journal = (await readJournal(store)).reverse();
      const byId = new Map(records.map((r) => [r.id, r.code_projet]));
      expect(journal.map((e) => byId.get(e.cible.split(':')[1] ?? ''))).toEqual(
        Array.from({ length: n }, (_, i) => `P-${i + 1}`),
      );
      expect(await verifyJournal(store)).toEqual({ intact: true, total: n });
    });

    it('keeps the batches saved before the store fills up and names the first line not saved', async () => {
      const { store } = await openTestStore();
      // Each line writes its record and its journal entry: the store fills up in the second batch.
      restore = failWritesAfter((IMPORT_BATCH + 119) * 2);
      const result = await importCsv(PROJECTS, file(csvOf(IMPORT_BATCH * 2)), batchOptions(store));
      restore();
      restore = undefined;
      // Heading on line 1: the second batch starts on the file's line IMPORT_BATCH + 2.
      expect(result).toMatchObject({ ok: false, importes: IMPORT_BATCH, arretLigne: IMPORT_BATCH + 2 });
      expect(result.message).toContain(`à la ligne ${IMPORT_BATCH + 2} (espace plein)`);
      expect(await readAll(store, PROJECT_TABLE)).toHaveLength(IMPORT_BATCH);
      expect(await verifyJournal(store)).toEqual({ intact: true, total: IMPORT_BATCH });
    });

    it('saves the lines of a refused batch up to the one the store refuses', async () => {
      const saved: string[] = [];
      const refused = (r: RecordValues) => r.code_projet === 'P-7';
      const result = await importCsv(PROJECTS, file(csvOf(10)), {
        peutEcrire: true,
        save: async () => false,
        saveBatch: async (list) => {
          if (list.some(refused)) return { ok: false, message: 'Fiche refusée.' };
          saved.push(...list.map((r) => String(r.code_projet)));
          return { ok: true };
        },
      });
      expect(result).toMatchObject({ ok: false, importes: 6, arretLigne: 8 });
      expect(result.message).toContain('à la ligne 8 (Fiche refusée)');
      expect(saved).toEqual(['P-1', 'P-2', 'P-3', 'P-4', 'P-5', 'P-6']);
    });

    it('finds a refused line deep in a later batch with a few transactions, keeping file order', async () => {
      const saved: string[] = [];
      let calls = 0;
      const refusedAt = IMPORT_BATCH + 778;
      const result = await importCsv(PROJECTS, file(csvOf(IMPORT_BATCH * 2)), {
        peutEcrire: true,
        save: async () => false,
        saveBatch: async (list) => {
          calls++;
          if (list.some((r) => r.code_projet === `P-${refusedAt}`)) return { ok: false };
          saved.push(...list.map((r) => String(r.code_projet)));
          return { ok: true };
        },
      });
      expect(result).toMatchObject({ ok: false, importes: refusedAt - 1, arretLigne: refusedAt + 1 });
      expect(saved).toEqual(Array.from({ length: refusedAt - 1 }, (_, i) => `P-${i + 1}`));
      expect(calls).toBeLessThan(2 + 2 * Math.log2(IMPORT_BATCH));
    });
  });

  it('refuses a file that is not UTF-8 instead of importing mangled accents', async () => {
    const latin1 = Uint8Array.from(
      [...'intitule_projet\nCaf', 0xe9].map((c) => (typeof c === 'number' ? c : c.charCodeAt(0))),
    );
    const { saved, save } = collecting();
    const result = await importCsv(PROJECTS, file(latin1), { peutEcrire: true, save });
    expect(result.message).toBe(
      "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.",
    );
    expect(saved).toHaveLength(0);
  });
});
