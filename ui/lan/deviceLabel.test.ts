import { describe, expect, it } from 'vitest';
import { deviceLabel } from './deviceLabel';

describe('deviceLabel', () => {
  it.each([
    [
      'Mozilla/5.0 (Linux; Android 14; SM-A155F) AppleWebKit/537.36 Chrome/124 Mobile',
      'Téléphone / Tablette Android',
    ],
    ['Mozilla/5.0 (Windows NT 10.0; Android 9) both words', 'Téléphone / Tablette Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/124', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4)', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64) Chrome/156', 'Navigateur collaborateur'],
    ['', 'Navigateur collaborateur'],
  ])('labels %j as %j', (agent, label) => {
    expect(deviceLabel(agent)).toBe(label);
  });
});
