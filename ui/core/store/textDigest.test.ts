import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { sha256Hex } from './textDigest';

const reference = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');

describe('sha256Hex', () => {
  it('gives the FIPS 180-2 example digests', () => {
    expect(sha256Hex('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(sha256Hex('')).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
  });

  it.each<[string, string]>([
    ['55 bytes: length fits in the last block', 'a'.repeat(55)],
    ['56 bytes: padding spills into a new block', 'a'.repeat(56)],
    ['64 bytes: exactly one block', 'a'.repeat(64)],
    ['two-byte characters across a block edge', `${'a'.repeat(54)}éé`],
    ['three-byte characters', 'Montant : 1 250 €'],
    ['a character outside the basic plane', 'Réunion 😀 terminée'],
    ['lone surrogates, encoded as U+FFFD', 'a\ud800b\udc00c\ud83d'],
    ['a text longer than the reused buffer', 'é'.repeat(3000)],
  ])('hashes the UTF-8 bytes: %s', (_, text) => {
    expect(sha256Hex(text)).toBe(reference(text));
  });

  it('gives the same digest after a longer text grew its buffer', () => {
    const short = 'Association Éveil & Santé';
    const before = sha256Hex(short);
    sha256Hex('x'.repeat(10_000));
    expect(sha256Hex(short)).toBe(before);
  });
});
