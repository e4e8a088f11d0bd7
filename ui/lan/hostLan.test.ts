import { describe, expect, it } from 'vitest';
import { defaultStatus, readStatus } from './hostLan';

describe('readStatus', () => {
  const running = {
    actif: true,
    ip: '192.168.1.23',
    port: 47821,
    url_base: 'http://192.168.1.23:47821',
    sessions: [],
    revision: 9,
  };
  it.each<[string, unknown, object]>([
    ['the JSON text the host answers', JSON.stringify(running), running],
    ['an object', running, running],
    ['an unreadable text', '{actif', defaultStatus()],
    ['nothing', null, defaultStatus()],
    ['fields of the wrong type', { actif: 'oui', port: '80', sessions: {} }, defaultStatus()],
  ])('reads %s', (_label, answer, expected) => {
    expect(readStatus(answer)).toEqual(expected);
  });
});
