/**
 * Bundles a harness entry (a module that exposes functions on globalThis) into a temporary folder
 * with an index.html that loads it, ready to be served to a browser.
 */
import { mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

export interface BundledHarness {
  directory: string;
  cleanup: () => Promise<void>;
}

const REPO_ROOT = resolve(import.meta.dirname, '..', '..');

/**
 * Builds `entry` (a path relative to the repository) into a served folder, as for production:
 * the test runner's NODE_ENV ("test") would otherwise compile JSX for React's development build
 * and leave React's environment check to the page. Style sheets the entry imports are linked.
 */
export async function bundleHarness(entry: string): Promise<BundledHarness> {
  const directory = await mkdtemp(join(tmpdir(), 'talvek-harness-'));
  const runnerMode = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      configFile: false,
      root: REPO_ROOT,
      publicDir: false,
      logLevel: 'warn',
      mode: 'production',
      define: { 'process.env.NODE_ENV': JSON.stringify('production') },
      build: {
        outDir: directory,
        emptyOutDir: false,
        target: 'es2022',
        minify: false,
        sourcemap: false,
        lib: { entry: resolve(REPO_ROOT, entry), formats: ['es'], fileName: () => 'harness.js' },
      },
    });
  } finally {
    process.env.NODE_ENV = runnerMode;
  }
  const sheets = (await readdir(directory)).filter((file) => file.endsWith('.css'));
  await writeFile(
    join(directory, 'index.html'),
    '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>harness</title>' +
      sheets.map((file) => `<link rel="stylesheet" href="./${file}">`).join('') +
      '</head><body><script type="module" src="./harness.js"></script></body></html>',
  );
  return { directory, cleanup: () => rm(directory, { recursive: true, force: true }) };
}
