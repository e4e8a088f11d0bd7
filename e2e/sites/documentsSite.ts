/**
 * The documents harness's site, opened in headless Chromium, with the Roboto faces beside it the way the
 * application build places them. Shared by the end-to-end suite and the bench.
 */
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { ROBOTO_DIRECTORY } from '../../ui/documents/fontsPlugin';
import { ROBOTO_FACES } from '../../ui/documents/robotoFaces';
import { openHarnessPage, type HarnessPage } from '../support/site';

export type DocumentsSite = HarnessPage;

export function openDocumentsSite(): Promise<DocumentsSite> {
  return openHarnessPage('e2e/harness/documents-harness.tsx', 'documentsHarnessReady', {
    prepare: async (directory) => {
      await mkdir(join(directory, 'fonts'), { recursive: true });
      for (const file of Object.values(ROBOTO_FACES)) {
        await copyFile(join(ROBOTO_DIRECTORY, file), join(directory, 'fonts', file));
      }
    },
    context: { viewport: { width: 1280, height: 900 }, acceptDownloads: true },
  });
}
