/** The machine's processes as /proc shows them, for the benches that read a process's memory. */
import { readdirSync, readFileSync } from 'node:fs';

export interface Proc {
  pid: number;
  ppid: number;
  name: string;
  cmd: string;
}

/** Every process still running while /proc is read. */
export function processes(): Proc[] {
  const all: Proc[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      all.push({
        pid: Number(entry),
        ppid: Number(stat.slice(close + 2).split(' ')[1]),
        name: stat.slice(stat.indexOf('(') + 1, close),
        cmd: readFileSync(`/proc/${entry}/cmdline`, 'utf8'),
      });
    } catch {
      // ended meanwhile
    }
  }
  return all;
}

/** The identifiers of `root` and of every process below it. */
export function descendants(all: readonly Proc[], root: number): Set<number> {
  const below = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all)
      if (below.has(p.ppid) && !below.has(p.pid)) {
        below.add(p.pid);
        grew = true;
      }
  }
  return below;
}
