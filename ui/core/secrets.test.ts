import { pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { hashSecret, hmacSha256Hex, randomHex, randomUuid, signInProof } from './secrets';

const hex = (text: string) => Buffer.from(text, 'utf8').toString('hex');

describe('hmacSha256Hex', () => {
  // RFC 4231, section 4.3 (test case 2): a text key shorter than the block.
  it('gives the RFC 4231 test case 2 value', () => {
    expect(hmacSha256Hex('Jefe', 'what do ya want for nothing?')).toBe(
      '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843',
    );
  });

  it('proves a hash with its hexadecimal text as the key, so the main device can compute the same', () => {
    const hash = 'a'.repeat(64);
    const challenge = 'b'.repeat(64);
    expect(signInProof(hash, challenge)).toBe(hmacSha256Hex(hash, challenge));
    expect(signInProof(hash, challenge)).not.toBe(signInProof(hash, 'c'.repeat(64)));
  });
});

describe('hashSecret', () => {
  // RFC 7914, section 11: PBKDF2-HMAC-SHA256 test vectors (first 32 bytes of each derived key).
  it.each([
    ['passwd', 'salt', 1, '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc'],
    ['Password', 'NaCl', 80000, '4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56'],
  ])('derives the RFC 7914 key of %s / %s over %i iterations', async (secret, salt, iterations, expected) => {
    expect(await hashSecret(secret, hex(salt), iterations)).toBe(expected);
  });

  it('uses 600 000 iterations by default and reads the salt as bytes, not text', async () => {
    const salt = 'a1b2c3d4e5f60718293a4b5c6d7e8f90';
    const expected = pbkdf2Sync('482915', Buffer.from(salt, 'hex'), 600_000, 32, 'sha256').toString('hex');
    expect(await hashSecret('482915', salt)).toBe(expected);
  });

  it('hashes the UTF-8 bytes of a secret with accents', async () => {
    const expected = pbkdf2Sync('mötdepässe', Buffer.from('00ff', 'hex'), 10, 32, 'sha256').toString('hex');
    expect(await hashSecret('mötdepässe', '00ff', 10)).toBe(expected);
  });

  it.each(['abc', 'zz00', 'a1 b2'])('refuses the salt %j that is not hexadecimal', async (salt) => {
    await expect(hashSecret('123456', salt, 1)).rejects.toThrow('hexadécimale');
  });
});

describe("hashSecret without Web Crypto (a collaborator's browser over plain HTTP)", () => {
  it.each([
    ['482915', 'a1b2c3d4e5f60718293a4b5c6d7e8f90', 600_000],
    ['mötdepässe', '00ff', 10],
    ['passwd', '73616c74', 1],
    ['123456', '', 20_001],
  ])('gives the Web Crypto result for %j / %j over %i iterations', async (secret, salt, iterations) => {
    const reference = await hashSecret(secret, salt, iterations);
    expect(await hashSecret(secret, salt, { iterations, withoutWebCrypto: true })).toBe(reference);
  });

  it('reports its progress slice by slice up to completion and gives the page back between slices', async () => {
    const seen: number[] = [];
    let ticks = 0;
    const timer = setInterval(() => (ticks += 1), 0);
    await hashSecret('482915', '00ff', {
      iterations: 100_000,
      withoutWebCrypto: true,
      onProgress: (f) => seen.push(f),
    });
    clearInterval(timer);
    expect(seen).toEqual([0.2, 0.4, 0.6, 0.8, 1]);
    expect(ticks).toBeGreaterThan(0);
  });

  it('runs when the platform has no subtle crypto at all', async () => {
    const subtle = Object.getOwnPropertyDescriptor(globalThis.crypto, 'subtle');
    const expected = pbkdf2Sync('123456', Buffer.from('abcd', 'hex'), 1000, 32, 'sha256').toString('hex');
    Object.defineProperty(globalThis.crypto, 'subtle', { value: undefined, configurable: true });
    try {
      expect(await hashSecret('123456', 'abcd', 1000)).toBe(expected);
    } finally {
      if (subtle) Object.defineProperty(globalThis.crypto, 'subtle', subtle);
      else delete (globalThis.crypto as { subtle?: unknown }).subtle;
    }
  });
});

describe('randomUuid', () => {
  it('gives distinct version-4 UUIDs in their textual form', () => {
    const ids = Array.from({ length: 50 }, randomUuid);
    for (const id of ids)
      expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(50);
  });
});

describe('randomHex', () => {
  it('gives two lower-case hexadecimal digits per byte, 16 bytes by default', () => {
    expect(randomHex()).toMatch(/^[0-9a-f]{32}$/);
    expect(randomHex(4)).toMatch(/^[0-9a-f]{8}$/);
    expect(randomHex()).not.toBe(randomHex());
  });
});
