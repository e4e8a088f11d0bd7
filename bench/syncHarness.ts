/**
 * Browser side of the backup and sync bench: fills the real IndexedDB, then runs the backup export,
 * the restore and a sync package import exactly as the dialogs do, timing each and recording the
 * longest pause of the page's event loop while it runs.
 */
import { CATALOGUE } from '../ui/core/catalogue/catalogue';
import type { RecordValues } from '../ui/core/catalogue/types';
import { open, type LocalStore } from '../ui/core/store/database';
import { putRaw, readAll } from '../ui/core/store/records';
import { defaultStructure } from '../ui/core/structure';
import { base64ToBytes, type SaveOutcome } from '../ui/documents/saveFile';
import { exportBackup, restoreBackup } from '../ui/sync/backupFlow';
import { importSyncFile } from '../ui/sync/syncFlow';

let opened: Promise<LocalStore> | undefined;
const store = () => (opened ??= open());
let backupBase64 = '';

function sampleRecord(i: number): RecordValues {
  return {
    id: crypto.randomUUID(),
    code_projet: `PRO-2026-${String(i % 10000).padStart(4, '0')}`,
    date_demarrage: '20/11/2026',
    intitule_projet: `Projet communautaire n° ${i} : eau potable et assainissement du village`,
    nom_bailleur: 'Fondation Eau Vive',
    domaine_action: 'Eau potable & Assainissement',
    zone_intervention: 'Ngabé, Ignié, Mayama et villages riverains du fleuve',
    beneficiaires_cibles: 100 + (i % 900),
    enveloppe_accordee: 1000000 + i,
    statut: 'En exécution',
    observations: 'Rapport trimestriel ; visite de suivi prévue avec le comité de gestion du point d’eau.',
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: '2026-11-20T09:15:42.518Z',
    modifie_le: '2026-11-20T09:15:42.518Z',
    est_exemple: false,
    est_formation: false,
  };
}

/** Step texts with the time each started, relative to the first. */
function stepClock() {
  const start = performance.now();
  const marks: string[] = [];
  const step = async (text: string) => {
    marks.push(`${((performance.now() - start) / 1000).toFixed(2)} s ${text}`);
  };
  return { marks, step };
}

/** Runs `work` while a 10 ms ticker measures the longest gap between two ticks. */
async function watched<T>(work: () => Promise<T>): Promise<{ ms: number; longestPauseMs: number; value: T }> {
  let last = performance.now();
  let longest = 0;
  const ticker = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 10);
  const start = performance.now();
  try {
    const value = await work();
    return {
      ms: performance.now() - start,
      longestPauseMs: Math.max(longest, performance.now() - last),
      value,
    };
  } finally {
    clearInterval(ticker);
  }
}

const harness = {
  /** Spreads `count` records over the five module stores. */
  async fill(count: number) {
    const s = await store();
    const per = Math.ceil(count / CATALOGUE.length);
    for (const [m, module] of CATALOGUE.entries()) {
      for (let done = 0; done < per; done += 10000) {
        const batch = Array.from({ length: Math.min(10000, per - done) }, (_, i) =>
          sampleRecord(m * per + done + i),
        );
        await putRaw(s, module.table, batch);
      }
    }
    return per * CATALOGUE.length;
  },

  /** Exports a backup; the save decodes the file as the browser download does. */
  async exportBackup(passphrase: string) {
    const s = await store();
    let size = 0;
    const clock = stepClock();
    const save = async (name: string, _type: string, base64: string): Promise<SaveOutcome> => {
      await clock.step('téléchargement (décodage base64, Blob)');
      const bytes = base64ToBytes(base64);
      size = bytes.length;
      new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'application/json' });
      backupBase64 = base64;
      return { ok: true, chemin: name, message: name };
    };
    const run = await watched(() =>
      exportBackup({ store: s, structure: defaultStructure(), passphrase, save, step: clock.step }),
    );
    return { ms: run.ms, longestPauseMs: run.longestPauseMs, bytes: size, steps: clock.marks };
  },

  /** Restores the backup exported last, from its file text. */
  async restoreBackup(passphrase: string) {
    const s = await store();
    // The file as the file choice reads it, outside the timed part.
    const fileText = new TextDecoder().decode(base64ToBytes(backupBase64));
    backupBase64 = '';
    const clock = stepClock();
    const run = await watched(() =>
      restoreBackup({ store: s, fileText, passphrase, user: 'bench', step: clock.step }),
    );
    return { ms: run.ms, longestPauseMs: run.longestPauseMs, message: run.value.message, steps: clock.marks };
  },

  /**
   * Imports a package naming every local record: half of them changed on the other side (one
   * version higher), half unchanged. Returns the team message.
   */
  async importPackage() {
    const s = await store();
    const tables: Record<string, RecordValues[]> = {};
    let n = 0;
    for (const m of CATALOGUE) {
      tables[m.table] = (await readAll(s, m.table)).map((r) =>
        n++ % 2 === 0
          ? { ...r, version_enregistrement: Number(r.version_enregistrement) + 1, statut: 'Clôturé' }
          : r,
      );
    }
    const text = JSON.stringify(
      { version_format: 1, appareil_emetteur: 'bench', genere_le: '', tables, tombstones: [] },
      null,
      2,
    );
    const file = new Blob([text], { type: 'application/json' });
    const clock = stepClock();
    const run = await watched(() => importSyncFile({ store: s, file, user: 'bench', step: clock.step }));
    return {
      ms: run.ms,
      longestPauseMs: run.longestPauseMs,
      bytes: file.size,
      message: run.value.message,
      steps: clock.marks,
    };
  },
};

export type SyncHarness = typeof harness;

(globalThis as unknown as { syncHarness: SyncHarness }).syncHarness = harness;
(globalThis as unknown as { syncHarnessReady: boolean }).syncHarnessReady = true;
