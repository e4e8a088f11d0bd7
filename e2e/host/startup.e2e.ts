import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { HOST_BINARY, HostWindow, startXvfb, stopGroup } from './hostWindow';

interface Ended {
  code: number | null;
  stderr: string;
}

/** Starts the application directly (no driver) and waits for it to end, killing it at the deadline. */
async function launch(
  args: string[],
  env: Record<string, string>,
  deadlineMs = 15_000,
): Promise<Ended | 'still running'> {
  const child = spawn(HOST_BINARY, args, { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      stopGroup(child);
      resolve('still running');
    }, deadlineMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });
}

/** The process ids of the application's windows on `display`, the topmost first. */
async function stacking(display: string): Promise<number[]> {
  const tree = execFileSync('xwininfo', ['-root', '-children', '-display', display], { encoding: 'utf8' });
  // xwininfo lists the root's children from the top of the stack down.
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "TALVEK Ombrel Pro"/gm)].map((m) => m[1] ?? '');
  return ids.map((id) => {
    const pid = execFileSync('xprop', ['-display', display, '-id', id, '_NET_WM_PID'], { encoding: 'utf8' });
    return Number(/= (\d+)/.exec(pid)?.[1] ?? 0);
  });
}

async function until(condition: () => Promise<boolean>, timeoutMs = 15_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** A minimal environment: no session bus, no inspector, nothing but what is named. */
function plainEnv(display: string, more: Record<string, string>): Record<string, string> {
  return {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    ...more,
  };
}

describe('starting the application', () => {
  it('starts and saves files when TMPDIR names a folder that does not exist', async () => {
    const host = await HostWindow.open(undefined, { env: { TMPDIR: '/nonexistent/talvek-tmp' } });
    try {
      expect(await host.session.waitForText('[data-testid="assistant-proprietaire"]')).not.toBe('');
      const answer = await host.invoke('enregistrer_fichier_local', {
        dossierApp: 'TALVEK',
        nomFichier: 'a.csv',
        contenuBase64: 'QUJD',
        ouvrirApres: false,
      });
      expect(answer).toEqual({ ok: true, value: join(host.documents, 'TALVEK', 'a.csv') });
    } finally {
      await host.close();
    }
  });

  it.each([
    ['no home and no data folder', (): Record<string, string> => ({})],
    [
      'a data folder that cannot be created',
      (root: string): Record<string, string> => {
        writeFileSync(join(root, 'fichier'), '');
        return { HOME: root, LOCALAPPDATA: join(root, 'fichier', 'dessous') };
      },
    ],
  ])('refuses to start with a French sentence when there is %s', async (_label, environment) => {
    const xvfb = await startXvfb();
    const root = mkdtempSync(join(tmpdir(), 'talvek-start-'));
    try {
      const ended = await launch([], plainEnv(xvfb.display, environment(root)));
      expect(ended).not.toBe('still running');
      if (ended === 'still running') return;
      expect(ended.code).toBe(1);
      expect(ended.stderr).toMatch(/^Erreur au démarrage de l'application TALVEK : .*dossier de données/);
    } finally {
      stopGroup(xvfb.process);
      rmSync(root, { recursive: true, force: true });
    }
  });

  it('runs once per data folder: a second launch, without a session bus, brings the first window forward and ends', async () => {
    const first = await HostWindow.open();
    const elsewhere = mkdtempSync(join(tmpdir(), 'talvek-autre-'));
    // Another installation's window, opened last, covers the first one.
    const other = spawn(HOST_BINARY, [`--localappdata=${join(elsewhere, 'donnees')}`], {
      env: plainEnv(first.display, { HOME: elsewhere }),
      detached: true,
      stdio: 'ignore',
    });
    try {
      await first.session.waitForText('[data-testid="assistant-proprietaire"]');
      await until(async () => (await stacking(first.display)).length === 2);
      expect((await stacking(first.display))[0]).toBe(other.pid);

      const ended = await launch(
        [`--userprofile=${join(first.root, 'profil')}`, `--localappdata=${first.dataFolder}`],
        plainEnv(first.display, { HOME: first.root }),
      );
      expect(ended).not.toBe('still running');
      if (ended === 'still running') return;
      expect(ended.code).toBe(0);
      expect(ended.stderr).toContain('déjà ouvert sur ce dossier de données');
      // The first window is on top again, and still the only one of its data folder.
      await until(async () => (await stacking(first.display))[0] !== other.pid);
      expect(await stacking(first.display)).toHaveLength(2);
      expect(await first.session.title()).toBe('TALVEK Ombrel Pro');
    } finally {
      stopGroup(other);
      await first.close();
      rmSync(elsewhere, { recursive: true, force: true });
    }
  });
});
