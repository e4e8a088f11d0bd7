/** The workspace harness's site: one fresh browser context per test, in French, at a given width. */
import type { BrowserContext, Page } from 'playwright-core';
import { startHarnessSite, type HarnessSite } from '../support/site';
import type { WorkspaceHarness } from '../harness/workspace-harness';

export interface WorkspaceSite extends Omit<HarnessSite, 'newContext'> {
  /** A fresh browser context (empty IndexedDB and local storage) at the given width. */
  newContext: (width?: number, height?: number) => Promise<BrowserContext>;
}

export async function startWorkspaceSite(): Promise<WorkspaceSite> {
  const site = await startHarnessSite('e2e/harness/workspace-harness.tsx', 'workspaceHarnessReady');
  return {
    ...site,
    newContext: (width = 1280, height = 800) =>
      site.newContext({ viewport: { width, height }, locale: 'fr-FR' }),
  };
}

/** Runs one harness helper inside the page. */
export function harnessCall<K extends keyof WorkspaceHarness>(
  page: Page,
  name: K,
  ...args: Parameters<WorkspaceHarness[K]>
): Promise<Awaited<ReturnType<WorkspaceHarness[K]>>> {
  return page.evaluate(
    ([fn, fnArgs]) =>
      (
        globalThis as unknown as { workspaceHarness: Record<string, (...a: unknown[]) => unknown> }
      ).workspaceHarness[fn as string]?.(...(fnArgs as unknown[])),
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<WorkspaceHarness[K]>>>;
}
