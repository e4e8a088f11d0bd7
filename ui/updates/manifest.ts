/**
 * The update manifest and its verification: certification status, SHA-256 form and the Ed25519
 * signature over `slug|latest_version|version_code|sha256`. A manifest that fails any rule is never
 * offered; the first failing rule gives the reason shown to the user.
 */

export interface Manifest {
  ok?: unknown;
  latest_version?: unknown;
  message?: unknown;
  statut_certification?: unknown;
  sha256_binaire?: unknown;
  signature_ed25519_v2?: unknown;
  slug?: unknown;
  version_code?: unknown;
  platform?: unknown;
  filename?: unknown;
  download_url?: unknown;
  size_bytes?: unknown;
}

export type Verification = { valide: true; empreinte: string } | { valide: false; raison: string };

export const CERTIFIED = 'CERTIFIEE_100_POURCENT';

export const REFUSALS = {
  certification: "Cette version n'est pas encore certifiée à 100 % par TALVEK.",
  empreinte: 'Empreinte de sécurité SHA-256 absente ou invalide.',
  signatureTronquee: 'Signature numérique Ed25519 absente ou tronquée.',
  signatureRefusee: 'Signature numérique Ed25519 refusée par votre application.',
} as const;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The manifest's SHA-256, trimmed and lower-cased (not yet checked). */
export function manifestDigest(manifest: Manifest): string {
  return text(manifest.sha256_binaire).trim().toLowerCase();
}

/** Bytes of a base64url text (padding optional); undefined when it cannot be decoded. */
export function base64UrlToBytes(value: string): Uint8Array | undefined {
  let standard = value.replace(/-/g, '+').replace(/_/g, '/');
  while (standard.length % 4 !== 0) standard += '=';
  try {
    const binary = atob(standard);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return undefined;
  }
}

/** The exact bytes the publisher signs. */
export function signedMessage(manifest: Manifest, digest: string): Uint8Array {
  const code = typeof manifest.version_code === 'number' ? manifest.version_code : 0;
  const message = `${text(manifest.slug)}|${text(manifest.latest_version)}|${code}|${digest}`;
  return new TextEncoder().encode(message);
}

function buffer(bytes: Uint8Array): ArrayBuffer {
  return bytes.slice().buffer;
}

/** True when `signature` is a valid Ed25519 signature of `message` by `publicKey` (RFC 8032). */
export async function ed25519Verify(
  publicKey: Uint8Array,
  signature: Uint8Array,
  message: Uint8Array,
): Promise<boolean> {
  try {
    const key = await crypto.subtle.importKey('raw', buffer(publicKey), { name: 'Ed25519' }, false, [
      'verify',
    ]);
    return await crypto.subtle.verify({ name: 'Ed25519' }, key, buffer(signature), buffer(message));
  } catch {
    // A key the engine refuses (wrong length, not a curve point) verifies nothing.
    return false;
  }
}

/** Checks a manifest against the verification keys; the first failing rule wins. */
export async function verifyManifest(manifest: Manifest, keys: readonly string[]): Promise<Verification> {
  if (manifest.statut_certification !== CERTIFIED) return { valide: false, raison: REFUSALS.certification };
  const digest = manifestDigest(manifest);
  if (!/^[0-9a-f]{64}$/.test(digest)) return { valide: false, raison: REFUSALS.empreinte };
  const signature = base64UrlToBytes(text(manifest.signature_ed25519_v2).trim());
  if (!signature || signature.length !== 64) return { valide: false, raison: REFUSALS.signatureTronquee };
  const message = signedMessage(manifest, digest);
  for (const key of keys) {
    const publicKey = base64UrlToBytes(key);
    if (publicKey?.length !== 32) continue;
    if (await ed25519Verify(publicKey, signature, message)) return { valide: true, empreinte: digest };
  }
  return { valide: false, raison: REFUSALS.signatureRefusee };
}
