/**
 * Backup and sync figures in headless Chromium on real IndexedDB, with 50 000 records: export of
 * an encrypted backup, its restore, and the import of a sync package naming the 50 000 records of
 * the store (half of them changed). Prints the time of each, the longest pause of the page while
 * it runs, and the peak memory (PSS) of the browser's processes. Asserts nothing.
 * Run: npx tsx bench/syncAndBackup.ts [records]
 */
import { readdir, readFile } from 'node:fs/promises';
import type { SyncHarness } from './syncHarness';
import { openHarnessPage } from '../e2e/support/site';

const RECORDS = Number(process.argv[2] ?? 50_000);
const PASSPHRASE = 'phrase-du-banc-2026';

/** Processes descended from this one (the browser and its children). */
async function descendants(): Promise<number[]> {
  const parents = new Map<number, number>();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(name), ppid);
    } catch {
      // Gone meanwhile.
    }
  }
  const found: number[] = [];
  const visit = (pid: number) => {
    for (const [child, parent] of parents) {
      if (parent === pid) {
        found.push(child);
        visit(child);
      }
    }
  };
  visit(process.pid);
  return found;
}

/** Sum of the proportional set sizes of the given processes, in MB. */
async function pssMb(pids: readonly number[]): Promise<number> {
  let kb = 0;
  for (const pid of pids) {
    try {
      const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
      kb += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // Gone meanwhile.
    }
  }
  return kb / 1024;
}

/**
 * CPU seconds (user + system) spent so far by the given processes. On a shared, loaded machine the
 * wall time of a step says little; the CPU it took does not depend on the other work.
 */
async function cpuSeconds(pids: readonly number[]): Promise<number> {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Gone meanwhile.
    }
  }
  return ticks / 100;
}

/** Samples the browser's memory every 100 ms while `work` runs; returns the work's value and the peak. */
async function withPeak<T>(
  work: () => Promise<T>,
): Promise<{ value: T; peakMb: number; baseMb: number; cpu: number }> {
  const pids = await descendants();
  const baseMb = await pssMb(pids);
  const cpuBefore = await cpuSeconds(pids);
  let peakMb = baseMb;
  let running = true;
  const sampler = (async () => {
    while (running) {
      peakMb = Math.max(peakMb, await pssMb(pids));
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  try {
    const value = await work();
    return { value, peakMb, baseMb, cpu: (await cpuSeconds(pids)) - cpuBefore };
  } finally {
    running = false;
    await sampler;
  }
}

function line(
  label: string,
  run: { ms: number; longestPauseMs: number; steps: string[] },
  memory: { peakMb: number; baseMb: number; cpu: number },
) {
  console.log(
    `${label.padEnd(44)} ${(run.ms / 1000).toFixed(2).padStart(7)} s   pause max ${run.longestPauseMs
      .toFixed(0)
      .padStart(
        5,
      )} ms   CPU ${memory.cpu.toFixed(1)} s   mémoire ${memory.baseMb.toFixed(0)} → ${memory.peakMb.toFixed(0)} Mo (objectif < 10 s)`,
  );
  for (const mark of run.steps) console.log(`    ${mark}`);
}

const harness = await openHarnessPage('bench/syncHarness.ts', 'syncHarnessReady');
const call = <K extends keyof SyncHarness>(name: K, ...args: Parameters<SyncHarness[K]>) =>
  harness.page.evaluate(
    ([fn, fnArgs]) =>
      (globalThis as unknown as { syncHarness: Record<string, (...a: unknown[]) => unknown> }).syncHarness[
        fn as string
      ]?.(...(fnArgs as unknown[])),
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<SyncHarness[K]>>>;

try {
  const start = performance.now();
  const filled = await call('fill', RECORDS);
  console.log(`(remplissage de ${filled} fiches : ${((performance.now() - start) / 1000).toFixed(1)} s)`);

  const exported = await withPeak(() => call('exportBackup', PASSPHRASE));
  line(`export de sauvegarde (${(exported.value.bytes / 1e6).toFixed(0)} Mo)`, exported.value, exported);

  const restored = await withPeak(() => call('restoreBackup', PASSPHRASE));
  line('restauration de la sauvegarde', restored.value, restored);
  console.log(`    ${restored.value.message}`);

  const imported = await withPeak(() => call('importPackage'));
  line(`import de paquet sync (${(imported.value.bytes / 1e6).toFixed(0)} Mo)`, imported.value, imported);
  console.log(`    ${imported.value.message}`);
} finally {
  await harness.close();
}
