import { describe, expect, it } from 'vitest';
import { detectSecondary, type DetectionInputs } from './detection';

const info = {
  mode_principal: true,
  app_nom: 'TALVEK',
  app_version: '2.1.0',
  structure_nom: 'ONG Espoir',
  revision: 7,
};

function answering(status: number | 'panne', body: unknown = info, type = 'application/json; charset=utf-8') {
  const calls: string[] = [];
  const fetcher = (async (url: string) => {
    calls.push(url);
    if (status === 'panne') throw new TypeError('Failed to fetch');
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), {
      status,
      headers: { 'Content-Type': type },
    });
  }) as unknown as typeof fetch;
  return { fetcher, calls };
}

function inputs(over: Partial<DetectionInputs>, fetcher: typeof fetch): DetectionInputs {
  return { pathname: '/', search: '', marked: false, bridge: false, fetch: fetcher, ...over };
}

describe('detectSecondary', () => {
  it.each<[string, Partial<DetectionInputs>, ReturnType<typeof answering>, object, boolean]>([
    [
      'the host window, even though the server would answer',
      { bridge: true, marked: true },
      answering(200),
      { estSecondaire: false },
      false,
    ],
    ['a plain page without the marker or an invitation', {}, answering(200), { estSecondaire: false }, false],
    [
      'a marked page confirmed by the server',
      { marked: true },
      answering(200),
      {
        estSecondaire: true,
        inviteParam: '',
        app_nom: 'TALVEK',
        app_version: '2.1.0',
        structure_nom: 'ONG Espoir',
        revision: 7,
      },
      true,
    ],
    [
      'an invitation link while the main device is unreachable',
      { pathname: '/rejoindre-equipe', search: '?invite=%20482915%20' },
      answering('panne'),
      { estSecondaire: true, inviteParam: '482915' },
      true,
    ],
    [
      'the join path in the host window',
      { pathname: '/rejoindre-equipe/', bridge: true },
      answering(404),
      { estSecondaire: true, inviteParam: '' },
      true,
    ],
    [
      'a marked page whose server answers an error',
      { marked: true },
      answering(500),
      { estSecondaire: false },
      true,
    ],
    [
      'an answer that is not JSON',
      { marked: true, search: '?invite=1' },
      answering(200, '<html>', 'text/html'),
      { estSecondaire: false },
      true,
    ],
    [
      'invalid JSON with an invitation',
      { marked: true, search: '?invite=123456' },
      answering(200, '{oops'),
      { estSecondaire: true, inviteParam: '123456' },
      true,
    ],
    [
      'a server that is not a main device',
      { marked: true },
      answering(200, { mode_principal: false }),
      { estSecondaire: false },
      true,
    ],
  ])('%s', async (_label, over, server, expected, asked) => {
    expect(await detectSecondary(inputs(over, server.fetcher))).toEqual(expected);
    expect(server.calls).toEqual(asked ? ['/api/wifi/info'] : []);
  });
});
