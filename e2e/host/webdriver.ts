/**
 * The few W3C WebDriver calls the window tests need, spoken to WebKitGTK's driver over loopback.
 * Kept this small on purpose: a full client library retries failed scripts by default, which
 * would run a bridge command with side effects twice.
 */

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(message);
    this.name = 'WebDriverError';
  }
}

interface WireAnswer {
  value: unknown;
}

async function call(
  base: string,
  method: string,
  path: string,
  body?: unknown,
  timeoutMs = 30_000,
): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = (await response.json()) as WireAnswer;
  const value = answer.value as { error?: string; message?: string } | null;
  if (!response.ok || (value && typeof value === 'object' && typeof value.error === 'string')) {
    throw new WebDriverError(value?.error ?? String(response.status), value?.message ?? response.statusText);
  }
  return answer.value;
}

export class WebDriverSession {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  /** Starts the application binary under the driver listening at `base`. */
  static async start(base: string, binary: string, args: string[]): Promise<WebDriverSession> {
    const value = (await call(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    return new WebDriverSession(base, value.sessionId);
  }

  private path(rest: string): string {
    return `/session/${this.id}${rest}`;
  }

  async title(): Promise<string> {
    return (await call(this.base, 'GET', this.path('/title'))) as string;
  }

  async url(): Promise<string> {
    return (await call(this.base, 'GET', this.path('/url'))) as string;
  }

  async navigate(url: string): Promise<void> {
    await call(this.base, 'POST', this.path('/url'), { url });
  }

  async execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return (await call(this.base, 'POST', this.path('/execute/sync'), { script, args })) as T;
  }

  /** Runs an async script; the script's last argument is the callback that finishes it. */
  async executeAsync<T>(script: string, args: unknown[] = [], timeoutMs?: number): Promise<T> {
    if (timeoutMs !== undefined) {
      await call(this.base, 'POST', this.path('/timeouts'), { script: timeoutMs });
    }
    return (await call(this.base, 'POST', this.path('/execute/async'), { script, args }, timeoutMs)) as T;
  }

  async findText(css: string): Promise<string> {
    const element = (await call(this.base, 'POST', this.path('/element'), {
      using: 'css selector',
      value: css,
    })) as Record<string, string>;
    const id = Object.values(element)[0];
    return (await call(this.base, 'GET', this.path(`/element/${id}/text`))) as string;
  }

  /** The text of the first element matching `css`, waiting for it to appear. */
  async waitForText(css: string, timeoutMs = 10_000): Promise<string> {
    const until = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.findText(css);
      } catch (error) {
        if (!(error instanceof WebDriverError) || Date.now() > until) throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  /** The element matching `css`, waiting for it to appear. */
  async element(css: string, timeoutMs = 10_000): Promise<string> {
    const until = Date.now() + timeoutMs;
    for (;;) {
      try {
        const found = (await call(this.base, 'POST', this.path('/element'), {
          using: 'css selector',
          value: css,
        })) as Record<string, string>;
        const id = Object.values(found)[0];
        if (id) return id;
      } catch (error) {
        if (!(error instanceof WebDriverError) || Date.now() > until) throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  async click(css: string): Promise<void> {
    const id = await this.element(css);
    await call(this.base, 'POST', this.path(`/element/${id}/click`), {});
  }

  /** Empties an input, as the user would before typing anew. */
  async clear(css: string): Promise<void> {
    const id = await this.element(css);
    await call(this.base, 'POST', this.path(`/element/${id}/clear`), {});
  }

  async type(css: string, text: string): Promise<void> {
    const id = await this.element(css);
    await call(this.base, 'POST', this.path(`/element/${id}/value`), { text });
  }

  /** PNG of the web view, base64. */
  async screenshot(): Promise<string> {
    return (await call(this.base, 'GET', this.path('/screenshot'))) as string;
  }

  async windowRect(): Promise<{ width: number; height: number }> {
    return (await call(this.base, 'GET', this.path('/window/rect'))) as { width: number; height: number };
  }

  async end(): Promise<void> {
    await call(this.base, 'DELETE', this.path('')).catch(() => undefined);
  }
}

/** Waits until the driver answers /status as ready. */
export async function waitForDriver(base: string, deadlineMs = 15_000): Promise<void> {
  const until = Date.now() + deadlineMs;
  for (;;) {
    try {
      const value = (await call(base, 'GET', '/status', undefined, 1_000)) as { ready?: boolean };
      if (value.ready) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > until) throw new Error(`WebDriver at ${base} did not start`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
