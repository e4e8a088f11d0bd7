/**
 * The QR codes the device makes, read back by an independent decoder: each SVG is drawn by
 * Chromium, captured as a PNG and decoded by zbarimg (Debian's zbar-tools).
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newInvitation } from '../ui/core/invitations';
import { qrImage } from '../ui/documents/qrCode';
import { launchChromium } from './support/chromium';

let browser: Browser;
let page: Page;
let work: string;

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), 'talvek-qr-'));
  browser = await launchChromium();
  page = await browser.newPage();
});

afterAll(async () => {
  await browser?.close();
  await rm(work, { recursive: true, force: true });
});

/** Draws the data URL at its own pixel size on white and decodes the capture. */
async function decode(dataUrl: string, name: string): Promise<string> {
  await page.setContent(`<body style="margin:0;background:#fff"><img id="qr" src="${dataUrl}"></body>`);
  await page.locator('#qr').evaluate((img: HTMLImageElement) => img.decode());
  const path = join(work, `${name}.png`);
  await page.locator('#qr').screenshot({ path });
  // zbarimg prints the text and a line feed; its D-Bus complaints go to stderr.
  const out = execFileSync('zbarimg', ['--raw', '-q', path], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  return out.replace(/\n$/, '');
}

const invitation = newInvitation(
  { id: 'c2', identifiant: 'awa', nom_complet: 'Awa Mboumba' },
  'http://192.168.1.20:47820/',
  new Date('2026-11-20T09:30:00.000Z'),
);

describe('QR codes read back by zbarimg', () => {
  it.each([
    ['an empty text', '', 1],
    ['17 bytes', 'ABCDEFGHIJKLMNOPQ', 1],
    ['18 bytes', 'ABCDEFGHIJKLMNOPQR', 2],
    ['154 bytes', 'x'.repeat(150) + '1234', 7],
    ['155 bytes', 'y'.repeat(150) + '12345', 8],
    ['192 bytes', `https://exemple.test/${'z'.repeat(171)}`, 8],
    ['an accented text', 'Réunion à Ngabé — coût élevé, 3 bénéficiaires ✓', 4],
    ['a real invitation link', invitation.lien_local, 4],
  ])('%s at 200 px', async (name, text, version) => {
    const image = qrImage(text, 200);
    if (!image.ok) throw new Error(image.message);
    expect(image.version).toBe(version);
    expect(await decode(image.dataUrl, name.replace(/\W+/g, '-'))).toBe(text);
  });
});
