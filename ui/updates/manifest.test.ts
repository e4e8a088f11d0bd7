import { describe, expect, it } from 'vitest';
import { testPublisher } from '../test/manifests';
import { ed25519Verify, REFUSALS, verifyManifest } from './manifest';

const hex = (text: string) => Uint8Array.from(Buffer.from(text, 'hex'));

// RFC 8032, section 7.1: TEST 1, TEST 2, TEST 3 and TEST SHA(abc).
const RFC8032 = [
  {
    name: 'TEST 1 (empty message)',
    publicKey: 'd75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a',
    message: '',
    signature:
      'e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b',
  },
  {
    name: 'TEST 2 (one byte)',
    publicKey: '3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c',
    message: '72',
    signature:
      '92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00',
  },
  {
    name: 'TEST 3 (two bytes)',
    publicKey: 'fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025',
    message: 'af82',
    signature:
      '6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a',
  },
  {
    name: 'TEST SHA(abc)',
    publicKey: 'ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf',
    message:
      'ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f',
    signature:
      'dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704',
  },
];

describe('Ed25519 verification', () => {
  it.each(RFC8032)('accepts $name and refuses it with one bit of the signature flipped', async (v) => {
    const signature = hex(v.signature);
    expect(await ed25519Verify(hex(v.publicKey), signature, hex(v.message))).toBe(true);
    signature[10] = (signature[10] ?? 0) ^ 1;
    expect(await ed25519Verify(hex(v.publicKey), signature, hex(v.message))).toBe(false);
  });

  it('refuses a key of the wrong length instead of throwing', async () => {
    const v = RFC8032[0]!;
    expect(await ed25519Verify(hex(v.publicKey).subarray(1), hex(v.signature), hex(v.message))).toBe(false);
  });
});

describe('verifyManifest', () => {
  const publisher = testPublisher();
  const other = testPublisher();
  const keys = [publisher.publicKey];

  it('accepts a manifest signed by any of the keys, with its digest lower-cased', async () => {
    const manifest = publisher.manifest('2.2.0');
    expect(await verifyManifest(manifest, keys)).toEqual({
      valide: true,
      empreinte: manifest.sha256_binaire,
    });
    expect(
      (await verifyManifest(manifest, ['pas-une-cle', other.publicKey, publisher.publicKey])).valide,
    ).toBe(true);
    const upper = publisher.manifest('2.2.0', { sha256_binaire: 'AB'.repeat(32) });
    expect(await verifyManifest(upper, keys)).toEqual({ valide: true, empreinte: 'ab'.repeat(32) });
  });

  it.each([
    ['latest_version', '2.2.1'],
    ['slug', 'ombrem'],
    ['version_code', 221],
    ['sha256_binaire', 'f'.repeat(64)],
  ])('refuses the signature when %s is changed after signing', async (field, value) => {
    const manifest = { ...publisher.manifest('2.2.0'), [field]: value };
    expect(await verifyManifest(manifest, keys)).toEqual({
      valide: false,
      raison: REFUSALS.signatureRefusee,
    });
    expect(REFUSALS.signatureRefusee).toBe('Signature numérique Ed25519 refusée par votre application.');
  });

  it.each([
    [
      'an uncertified status, even with a good signature',
      { statut_certification: 'CERTIFIEE' },
      "Cette version n'est pas encore certifiée à 100 % par TALVEK.",
    ],
    [
      'a digest of 63 characters',
      { sha256_binaire: 'a'.repeat(63) },
      'Empreinte de sécurité SHA-256 absente ou invalide.',
    ],
    [
      'a digest that is not hexadecimal',
      { sha256_binaire: 'g'.repeat(64) },
      'Empreinte de sécurité SHA-256 absente ou invalide.',
    ],
    ['no signature', { signature_ed25519_v2: undefined }, 'Signature numérique Ed25519 absente ou tronquée.'],
    [
      'a signature of 63 bytes',
      { signature_ed25519_v2: 'A'.repeat(84) },
      'Signature numérique Ed25519 absente ou tronquée.',
    ],
    [
      'a signature that is not base64url',
      { signature_ed25519_v2: '%'.repeat(86) },
      'Signature numérique Ed25519 absente ou tronquée.',
    ],
  ])('refuses %s with its own sentence', async (_name, change, reason) => {
    const manifest = { ...publisher.manifest('2.2.0'), ...change };
    expect(await verifyManifest(manifest, keys)).toEqual({ valide: false, raison: reason });
  });

  it('refuses a manifest signed by a key it does not hold', async () => {
    expect(await verifyManifest(other.manifest('2.2.0'), keys)).toEqual({
      valide: false,
      raison: REFUSALS.signatureRefusee,
    });
  });
});
