/**
 * Start-up of the real window under Xvfb: the median time from asking for the process to the
 * interface's first script, and the resident memory of the host and its web processes at idle.
 * Run: npx tsx bench/startup.ts [runs]
 */
import { readFileSync, readdirSync } from 'node:fs';
import { HostWindow } from '../e2e/host/hostWindow';

interface ProcessInfo {
  pid: number;
  ppid: number;
  name: string;
}

function processes(): ProcessInfo[] {
  const out: ProcessInfo[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      out.push({ pid: Number(entry), ppid, name });
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

function descendants(root: number): ProcessInfo[] {
  const all = processes();
  const found: ProcessInfo[] = [];
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.shift();
    for (const p of all) {
      if (p.ppid === parent) {
        found.push(p);
        queue.push(p.pid);
      }
    }
  }
  return found;
}

function memoryKb(pid: number, field: 'VmRSS' | 'Pss'): number {
  const file = field === 'Pss' ? `/proc/${pid}/smaps_rollup` : `/proc/${pid}/status`;
  const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(file, 'utf8'));
  return match ? Number(match[1]) : 0;
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
};

async function main(): Promise<void> {
  const runs = Number(process.argv[2] ?? 7);
  const firstScript: number[] = [];
  let memory = '';
  for (let run = 0; run < runs; run += 1) {
    const host = await HostWindow.open();
    try {
      let markedAt: number | null = null;
      for (let tries = 0; tries < 100 && markedAt === null; tries += 1) {
        markedAt = await host.session.execute<number | null>(
          `const m = performance.getEntriesByName('talvek-premier-script')[0];
           return m ? performance.timeOrigin + m.startTime : null;`,
        );
        if (markedAt === null) await new Promise((resolve) => setTimeout(resolve, 50));
      }
      if (markedAt === null) throw new Error('the interface never ran its first script');
      firstScript.push(markedAt - host.launchedAt);

      if (run === runs - 1) {
        await new Promise((resolve) => setTimeout(resolve, 3_000));
        const tree = descendants(host.driverPid ?? -1).filter(
          (p) => p.name.startsWith('talvek') || p.name.startsWith('WebKit'),
        );
        const lines = tree.map(
          (p) =>
            `  ${p.name.padEnd(22)} RSS ${(memoryKb(p.pid, 'VmRSS') / 1024).toFixed(1)} MB, PSS ${(memoryKb(p.pid, 'Pss') / 1024).toFixed(1)} MB`,
        );
        const rss = tree.reduce((sum, p) => sum + memoryKb(p.pid, 'VmRSS'), 0) / 1024;
        const pss = tree.reduce((sum, p) => sum + memoryKb(p.pid, 'Pss'), 0) / 1024;
        memory = `${lines.join('\n')}\n  together: RSS ${rss.toFixed(1)} MB (shared pages counted in each), PSS ${pss.toFixed(1)} MB`;
      }
    } finally {
      await host.close();
    }
  }
  console.log(`start to first script, median of ${runs}: ${median(firstScript).toFixed(0)} ms`);
  console.log(`  runs: ${firstScript.map((t) => t.toFixed(0)).join(', ')} ms`);
  console.log(`memory at idle (3 s after start):\n${memory}`);
}

await main();
