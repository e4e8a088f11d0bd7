/**
 * Bundles a harness entry (a module that exposes functions on globalThis) into a temporary folder
 * with an index.html that loads it, ready to be served to a browser.
 */
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

export interface BundledHarness {
  directory: string;
  cleanup: () => Promise<void>;
}

const REPO_ROOT = resolve(import.meta.dirname, '..', '..');

/** Builds `entry` (a path relative to the repository) into a served folder. */
export async function bundleHarness(entry: string): Promise<BundledHarness> {
  const directory = await mkdtemp(join(tmpdir(), 'talvek-harness-'));
  await build({
    configFile: false,
    root: REPO_ROOT,
    publicDir: false,
    logLevel: 'warn',
    build: {
      outDir: directory,
      emptyOutDir: false,
      target: 'es2022',
      minify: false,
      sourcemap: false,
      lib: { entry: resolve(REPO_ROOT, entry), formats: ['es'], fileName: () => 'harness.js' },
    },
  });
  await writeFile(
    join(directory, 'index.html'),
    '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>harness</title></head>' +
      '<body><script type="module" src="./harness.js"></script></body></html>',
  );
  return { directory, cleanup: () => rm(directory, { recursive: true, force: true }) };
}
