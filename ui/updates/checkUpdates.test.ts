import { describe, expect, it, vi } from 'vitest';
import { testPublisher } from '../test/manifests';
import { memoryStorage } from '../core/storage';
import {
  checkForUpdates,
  manifestAddresses,
  OFFLINE_MESSAGE,
  type CheckDeps,
  type HostFetch,
} from './checkUpdates';
import { LAST_CHECK_KEY } from './reminder';

const publisher = testPublisher();
const settings = { hote: 'talvek.test', clesVerification: [publisher.publicKey] };
const NOW = 1_800_000_000_000;

/** A page fetch answering each address from a table; unknown addresses fail like a lost network. */
function pageFetch(answers: Record<number, { status: number; body: string }>, calls: string[]) {
  return vi.fn(async (input: RequestInfo | URL) => {
    const url = String(input);
    calls.push(url);
    const answer = answers[calls.length - 1];
    if (!answer) throw new TypeError('Failed to fetch');
    return new Response(answer.body, { status: answer.status });
  }) as unknown as typeof fetch;
}

function deps(overrides: Partial<CheckDeps>): CheckDeps {
  return {
    settings,
    versionActuelle: '2.1.0',
    identifiantPaquet: 'com.talvek.ombrel',
    platform: 'linux',
    fetch: pageFetch({}, []),
    storage: memoryStorage(),
    now: () => NOW,
    ...overrides,
  };
}

const json = (value: unknown) => ({ status: 200, body: JSON.stringify(value) });

describe('manifestAddresses', () => {
  it('asks the www host on both paths with the encoded query', () => {
    expect(manifestAddresses(settings, 'com.talvek.ombrel', '2.1.0', 'linux')).toEqual([
      'https://www.talvek.test/wp-json/talvek/v2/update/manifest?app=ombrel&current=2.1.0&platform=linux',
      'https://www.talvek.test/index.php?rest_route=/talvek/v2/update/manifest&app=ombrel&current=2.1.0&platform=linux',
    ]);
  });
});

describe('checkForUpdates', () => {
  it('offers a newer signed version and remembers when it looked', async () => {
    const storage = memoryStorage();
    const outcome = await checkForUpdates(
      deps({ storage, fetch: pageFetch({ 0: json(publisher.manifest('2.2.0')) }, []) }),
    );
    expect(outcome).toMatchObject({ ok: true, miseAJourDisponible: true, derniereVersion: '2.2.0' });
    expect(outcome.message).toMatch(/^Nouvelle version 2\.2\.0 disponible et vérifiée\. /);
    expect(storage.dump()[LAST_CHECK_KEY]).toBe(String(NOW));
  });

  it.each([
    ['an HTTP 500', { status: 500, body: '{}' }],
    ['a blank body', { status: 200, body: '  ' }],
    ['a body that is not JSON', { status: 200, body: '<html>' }],
  ])('tries the second address after %s on the first', async (_name, first) => {
    const calls: string[] = [];
    const outcome = await checkForUpdates(
      deps({ fetch: pageFetch({ 0: first, 1: json(publisher.manifest('2.1.0')) }, calls) }),
    );
    expect(calls).toHaveLength(2);
    expect(calls[1]).toContain('/index.php?rest_route=');
    expect(outcome.message).toBe(
      'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.',
    );
  });

  it('uses the host first and fetches itself only when the host got no answer', async () => {
    const calls: string[] = [];
    const hostFetch = vi.fn(async (url: string): Promise<HostFetch> =>
      url.includes('wp-json')
        ? { status: 0, body: '', error: 'Destination manifeste non autorisée (UNI-33).' }
        : { status: 200, body: JSON.stringify({ ok: false, message: 'Service en maintenance.' }), error: '' },
    );
    const outcome = await checkForUpdates(
      deps({ hostFetch, fetch: pageFetch({ 0: { status: 404, body: '' } }, calls) }),
    );
    expect(hostFetch).toHaveBeenCalledTimes(2);
    expect(calls).toHaveLength(1);
    expect(outcome).toMatchObject({
      ok: true,
      miseAJourDisponible: false,
      message: 'Service en maintenance.',
    });
  });

  it('counts a host call that fails as no answer', async () => {
    const hostFetch = vi.fn(async (): Promise<HostFetch> => {
      throw new Error('Tâche interrompue : panne');
    });
    const outcome = await checkForUpdates(
      deps({ hostFetch, fetch: pageFetch({ 0: json({ ok: true }) }, []) }),
    );
    expect(outcome.message).toBe('Vous utilisez déjà la dernière version certifiée (2.1.0).');
  });

  it('says the application works offline when no address answers, and keeps the last check', async () => {
    const storage = memoryStorage({ [LAST_CHECK_KEY]: '42' });
    const outcome = await checkForUpdates(deps({ storage }));
    expect(outcome).toEqual({
      ok: false,
      miseAJourDisponible: false,
      versionActuelle: '2.1.0',
      message: OFFLINE_MESSAGE,
    });
    expect(storage.dump()[LAST_CHECK_KEY]).toBe('42');
  });

  it('never offers a newer version whose manifest fails verification', async () => {
    const tampered = { ...publisher.manifest('2.2.0'), latest_version: '2.3.0' };
    const outcome = await checkForUpdates(deps({ fetch: pageFetch({ 0: json(tampered) }, []) }));
    expect(outcome).toMatchObject({
      ok: false,
      miseAJourDisponible: false,
      message: 'Signature numérique Ed25519 refusée par votre application.',
    });
    expect(outcome.manifeste).toBeUndefined();
  });
});
