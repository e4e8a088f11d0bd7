import { afterEach, describe, expect, it } from 'vitest';
import { announcedAddress, readAnnouncedAddress } from './announcedAddress';

/** Installs a fake host bridge whose post answers `reply()` (a rejection is the host's error). */
function withBridge(reply: () => Promise<unknown>): string[] {
  const commands: string[] = [];
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      talvek: {
        postMessage: async (raw: string) => {
          commands.push((JSON.parse(raw) as { commande: string }).commande);
          return reply();
        },
      },
    },
  };
  return commands;
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).webkit;
});

const ANSWER = { ip: '192.168.1.20', port: 47820, url_base: 'http://192.168.1.20:47820' };

describe('address the server announces', () => {
  it.each([
    ['a JSON text', JSON.stringify(ANSWER), 'http://192.168.1.20:47820'],
    ['an object', ANSWER, 'http://192.168.1.20:47820'],
    ['blanks around the address', { url_base: ' http://10.0.0.5:47821/ ' }, 'http://10.0.0.5:47821/'],
    ['an unreadable text', '{"url_base": ', undefined],
    ['no url_base', { ip: '192.168.1.20', port: 47820 }, undefined],
    ['an empty url_base', { url_base: '' }, undefined],
    ['a url_base that is no address', { url_base: '192.168.1.20:47820' }, undefined],
    ['another scheme', { url_base: 'app://localhost' }, undefined],
    ['a number', { url_base: 47820 }, undefined],
    ['null', null, undefined],
  ])('reads %s', (_, answer, expected) => {
    expect(readAnnouncedAddress(answer)).toBe(expected);
  });

  it('asks the host through the bridge', async () => {
    const commands = withBridge(async () => JSON.stringify(JSON.stringify(ANSWER)));
    expect(await announcedAddress()).toBe('http://192.168.1.20:47820');
    expect(commands).toEqual(['adresse_serveur_wifi']);
  });

  it('knows nothing without the bridge or when the host fails', async () => {
    expect(await announcedAddress()).toBeUndefined();
    withBridge(async () => {
      throw new Error('Aucune interface réseau disponible.');
    });
    expect(await announcedAddress()).toBeUndefined();
  });
});
