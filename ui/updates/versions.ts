/** Version numbers and the names the update server knows this application by. */

function parts(version: string): [number, number, number] {
  const pieces = version.trim().replace(/^[vV]/, '').split('.');
  const read = (i: number) => {
    const piece = pieces[i] ?? '';
    return /^\d+$/.test(piece) ? Number(piece) : 0;
  };
  return [read(0), read(1), read(2)];
}

/** Negative, zero or positive as `a` is older than, the same as or newer than `b` (three numbers). */
export function compareVersions(a: string, b: string): number {
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i++) {
    const diff = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (diff !== 0) return diff;
  }
  return 0;
}

/** The package identifier without "com.talvek.", as a lower-case slug ("ombrel"). */
export function slugOf(identifiantPaquet: string): string {
  return identifiantPaquet
    .replace(/^com\.talvek\./i, '')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .toLowerCase();
}
