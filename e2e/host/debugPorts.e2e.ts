/**
 * WebKit opens an inspector port on any application started with WEBKIT_INSPECTOR_SERVER or
 * WEBKIT_INSPECTOR_HTTP_SERVER set. The host allows that only when started for test automation.
 */
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freePort, HOST_BINARY, startXvfb, stopGroup } from './hostWindow';

function listening(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** Whether a window bearing the application's title is on the display. */
function windowShown(display: string): Promise<boolean> {
  return new Promise((resolve) => {
    execFile('xwininfo', ['-root', '-tree', '-display', display], (error, stdout) =>
      resolve(!error && stdout.includes('"TALVEK Ombrel Pro"')),
    );
  });
}

/** Checks until `check` holds while `app` runs; the test's own time limit is the only bound. */
async function until(app: ChildProcess, check: () => Promise<boolean>): Promise<void> {
  while (!(await check())) {
    if (app.exitCode !== null || app.signalCode !== null)
      throw new Error(`the application ended (${app.exitCode})`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

describe('the inspector ports', () => {
  let xvfb: { display: string; process: ChildProcess };
  let root: string;

  beforeAll(async () => {
    xvfb = await startXvfb();
    root = mkdtempSync(join(tmpdir(), 'talvek-inspector-'));
  });

  afterAll(() => {
    stopGroup(xvfb?.process);
    rmSync(root, { recursive: true, force: true });
  });

  /** Starts the application on a data folder of its own, with both inspector variables set. */
  function launch(args: string[], ports: number[]): ChildProcess {
    const folder = mkdtempSync(join(root, 'lancement-'));
    return spawn(
      HOST_BINARY,
      [...args, `--localappdata=${join(folder, 'donnees')}`, `--userprofile=${folder}`],
      {
        detached: true,
        stdio: 'ignore',
        env: {
          ...process.env,
          DISPLAY: xvfb.display,
          WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${ports[0]}`,
          WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${ports[1]}`,
        },
      },
    );
  }

  async function stopped(app: ChildProcess): Promise<void> {
    const exited = new Promise((resolve) => app.once('exit', resolve));
    if (app.exitCode !== null || app.signalCode !== null) return;
    stopGroup(app);
    await exited;
  }

  const anyOpen = (ports: number[]) => async () =>
    (await listening(ports[0] ?? 0)) || listening(ports[1] ?? 0);

  // The engine opens its ports, when it does, as the web context is made: before the window is
  // shown. A shown window is the sign the ordinary start had its chance to open them.
  it('stay closed for an ordinary start', async () => {
    const ports = [await freePort(), await freePort()];
    const app = launch([], ports);
    try {
      await until(app, () => windowShown(xvfb.display));
      expect(await anyOpen(ports)()).toBe(false);
      expect(app.exitCode).toBeNull();
    } finally {
      await stopped(app);
    }
  });

  it('open only when the host is started for automation', async () => {
    const ports = [await freePort(), await freePort()];
    const app = launch(['--automation'], ports);
    try {
      await until(app, anyOpen(ports));
      expect(app.exitCode).toBeNull();
    } finally {
      await stopped(app);
    }
  });
});
