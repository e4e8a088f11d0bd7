/**
 * WebKit opens an inspector port on any application started with WEBKIT_INSPECTOR_SERVER or
 * WEBKIT_INSPECTOR_HTTP_SERVER set. The host allows that only when started for test automation.
 */
import { spawn, type ChildProcess } from 'node:child_process';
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

async function waitUntil(check: () => Promise<boolean>, timeoutMs: number): Promise<boolean> {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await check()) return true;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return false;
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

  async function launch(args: string[]): Promise<{ app: ChildProcess; ports: number[] }> {
    const ports = [await freePort(), await freePort()];
    const app = spawn(
      HOST_BINARY,
      [...args, `--localappdata=${join(root, 'donnees')}`, `--userprofile=${root}`],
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
    return { app, ports };
  }

  it.each([
    ['stay closed for an ordinary start', [], false],
    ['open only when the host is started for automation', ['--automation'], true],
  ])('%s', async (_label, args, expected) => {
    const { app, ports } = await launch(args as string[]);
    try {
      const opened = await waitUntil(
        async () => (await listening(ports[0] ?? 0)) || listening(ports[1] ?? 0),
        4_000,
      );
      expect(opened).toBe(expected);
      expect(app.exitCode).toBeNull();
    } finally {
      stopGroup(app);
    }
  });
});
