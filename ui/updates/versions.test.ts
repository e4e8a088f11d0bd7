import { describe, expect, it } from 'vitest';
import { compareVersions, slugOf } from './versions';

describe('compareVersions', () => {
  it.each([
    ['v2.10.0', '2.9.5', 1],
    ['2.1', '2.1.0', 0],
    ['V2.1.0', '2.1.0', 0],
    ['2.1.0', '2.2.0', -1],
    ['2.1.x', '2.1.0', 0],
    ['3', '2.99.99', 1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe('slugOf', () => {
  it.each([
    ['com.talvek.ombrel', 'ombrel'],
    ['COM.Talvek.Ombrel_Pro..2', 'ombrel-pro-2'],
    ['org.autre.app', 'org-autre-app'],
  ])('%s gives %s', (id, slug) => {
    expect(slugOf(id)).toBe(slug);
  });
});
