/** A publisher of signed update manifests for tests: its own Ed25519 key pair, never the built-in keys. */
import { createHash, generateKeyPairSync, sign, type KeyObject } from 'node:crypto';

export interface TestPublisher {
  /** Public key as 43 base64url characters, as the verification keys are written. */
  publicKey: string;
  /** Signs `slug|latest_version|version_code|sha256` and returns the base64url signature. */
  signText: (message: string) => string;
  /** A complete manifest for `version`, signed over its fields. */
  manifest: (version: string, overrides?: Record<string, unknown>) => Record<string, unknown>;
}

function base64Url(bytes: Buffer): string {
  return bytes.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function sha256Hex(bytes: Uint8Array | string): string {
  return createHash('sha256').update(bytes).digest('hex');
}

export function testPublisher(): TestPublisher {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  return publisherOf(publicKey, privateKey);
}

function publisherOf(publicKey: KeyObject, privateKey: KeyObject): TestPublisher {
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const signText = (message: string) => base64Url(sign(null, Buffer.from(message, 'utf8'), privateKey));
  return {
    publicKey: base64Url(raw),
    signText,
    manifest: (version, overrides = {}) => {
      const fields = {
        ok: true,
        latest_version: version,
        statut_certification: 'CERTIFIEE_100_POURCENT',
        sha256_binaire: sha256Hex(`installeur ${version}`),
        slug: 'ombrel',
        version_code: 220,
        platform: 'linux',
        download_url: `https://www.talvek.test/telechargements/ombrel_${version}.deb`,
        size_bytes: 1572864,
        ...overrides,
      };
      const digest = String(fields.sha256_binaire).trim().toLowerCase();
      const signature = signText(`${fields.slug}|${fields.latest_version}|${fields.version_code}|${digest}`);
      return { ...fields, signature_ed25519_v2: signature };
    },
  };
}
