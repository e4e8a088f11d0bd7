/**
 * Runs the real host window under a private Xvfb display, driven by WebKitWebDriver.
 * Each test gets its own data and documents folders; everything started here is stopped in `close`.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { WebDriverSession, waitForDriver } from './webdriver';

export const HOST_BINARY =
  process.env.TALVEK_HOST_BINARY ?? resolve(import.meta.dirname, '../../build/talvek-ombrel');

export async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolvePort(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

export function stopGroup(child: ChildProcess | undefined): void {
  if (child?.pid === undefined || child.exitCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

export async function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const number = 90 + Math.floor(Math.random() * 400);
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const child = spawn('Xvfb', [`:${number}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      detached: true,
      stdio: 'ignore',
    });
    const started = await new Promise<boolean>((done) => {
      const until = Date.now() + 5_000;
      const poll = (): void => {
        if (child.exitCode !== null) return done(false);
        if (existsSync(`/tmp/.X11-unix/X${number}`)) return done(true);
        if (Date.now() > until) return done(false);
        setTimeout(poll, 50);
      };
      poll();
    });
    if (started) return { display: `:${number}`, process: child };
    stopGroup(child);
  }
  throw new Error('Xvfb could not start');
}

/**
 * WebKitGTK's WebDriver on a free loopback port, in its own process group, on `display`; answers
 * once it accepts sessions.
 */
export async function startWebDriver(
  display: string,
  env: Record<string, string> = {},
): Promise<{ driver: ChildProcess; base: string }> {
  const port = await freePort();
  const driver = spawn(
    'WebKitWebDriver',
    [`--port=${port}`, '--host=127.0.0.1', '--replace-on-new-session'],
    {
      detached: true,
      stdio: 'ignore',
      env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...env },
    },
  );
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(base);
  } catch (error) {
    stopGroup(driver);
    throw error;
  }
  return { driver, base };
}

/** What a test adds to the application's start: variables of its environment, arguments. */
export interface WindowExtras {
  env?: Record<string, string>;
  args?: string[];
  /** Another build of the application (a benchmark compares two). */
  binary?: string;
}

export class HostWindow {
  private constructor(
    readonly session: WebDriverSession,
    readonly root: string,
    /** Wall-clock time (ms) at which the driver was asked to start the application. */
    readonly launchedAt: number,
    private readonly driver: ChildProcess,
    private readonly xvfb: ChildProcess,
    /** The X display the window is on. */
    readonly display = '',
  ) {}

  get dataFolder(): string {
    return join(this.root, 'donnees');
  }

  /** The driver's process id: the application and its web processes are its descendants. */
  get driverPid(): number | undefined {
    return this.driver.pid;
  }

  get documents(): string {
    return join(this.root, 'profil', 'Documents');
  }

  /**
   * Starts Xvfb, the driver and the application with fresh folders, or with the folders of an
   * earlier window (`root`, which that window kept at its close).
   */
  static async open(
    root: string = mkdtempSync(join(tmpdir(), 'talvek-window-')),
    extra: WindowExtras = {},
  ): Promise<HostWindow> {
    const binary = extra.binary ?? HOST_BINARY;
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build the host first`);
    const xvfb = await startXvfb();
    const { driver, base } = await startWebDriver(xvfb.display, {
      WEBKIT_INSPECTOR_SERVER: '127.0.0.1:0',
      ...extra.env,
    }).catch((error: unknown) => {
      stopGroup(xvfb.process);
      throw error;
    });
    try {
      const launchedAt = Date.now();
      const session = await WebDriverSession.start(base, binary, [
        '--automation',
        `--userprofile=${join(root, 'profil')}`,
        `--localappdata=${join(root, 'donnees')}`,
        ...(extra.args ?? []),
      ]);
      return new HostWindow(session, root, launchedAt, driver, xvfb.process, xvfb.display);
    } catch (error) {
      stopGroup(driver);
      stopGroup(xvfb.process);
      rmSync(root, { recursive: true, force: true });
      throw error;
    }
  }

  /** Calls a host command from the page through the bridge; answers the result or the error text. */
  async invoke(command: string, args: Record<string, unknown>): Promise<{ ok: boolean; value: unknown }> {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.talvek
         .postMessage(JSON.stringify({ commande: arguments[0], args: arguments[1] }))
         .then((raw) => done({ ok: true, value: JSON.parse(raw) }), (e) => done({ ok: false, value: e.message }));`,
      [command, args],
    );
  }

  /** Ends the application; `keepFolders` leaves its data for a later window. */
  async close(keepFolders = false): Promise<void> {
    await this.session.end();
    stopGroup(this.driver);
    stopGroup(this.xvfb);
    if (!keepFolders) rmSync(this.root, { recursive: true, force: true });
  }
}
