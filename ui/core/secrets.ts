/**
 * Secret hashing shared by every place that stores or compares a PIN or a password: salted
 * PBKDF2-HMAC-SHA-256, and random salts and identifiers from the platform's secure source.
 *
 * A collaborator's browser reaches the main device over plain HTTP on the office network, where
 * Web Crypto's `subtle` and `randomUUID` do not exist. Hashing then runs in JavaScript, in slices
 * that give the page back between them and report how far they are: the result is the same
 * 64 hexadecimal characters either way, so the main device compares like with like.
 */
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';

/** Iterations of PBKDF2 for every stored secret. */
export const SECRET_ITERATIONS = 600_000;

/** Iterations computed between two returns to the page when Web Crypto is missing. */
const SLICE = 20_000;

function toHex(bytes: Uint8Array): string {
  let out = '';
  for (const byte of bytes) out += byte.toString(16).padStart(2, '0');
  return out;
}

function fromHex(hex: string): Uint8Array<ArrayBuffer> {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) {
    throw new Error('Le sel fourni n’est pas une suite hexadécimale valide.');
  }
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return bytes;
}

/** HMAC-SHA-256 of the message's UTF-8 bytes under the key's UTF-8 bytes, as lower-case hexadecimal. */
export function hmacSha256Hex(key: string, message: string): string {
  const encoder = new TextEncoder();
  return toHex(hmac(sha256, encoder.encode(key), encoder.encode(message)));
}

/**
 * What a device sends at sign-in instead of a stored hash: the HMAC of the main device's
 * one-time challenge under the hash, the hash's hexadecimal text taken as the key. The main
 * device computes the same from what it stores; an overheard proof is worth nothing afterwards.
 */
export function signInProof(hashHex: string, challenge: string): string {
  return hmacSha256Hex(hashHex, challenge);
}

/** The PIN rule of every account: exactly six digits. */
export function isPin(text: string): boolean {
  return /^\d{6}$/.test(text);
}

/** `count` bytes from the cryptographic random source, as lower-case hexadecimal. */
export function randomHex(count = 16): string {
  return toHex(crypto.getRandomValues(new Uint8Array(count)));
}

/**
 * A random version-4 UUID in its textual form. Built from `getRandomValues`, which every page
 * has, rather than `randomUUID`, which pages served over plain HTTP lack.
 */
export function randomUuid(): string {
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const h = toHex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export interface HashOptions {
  iterations?: number;
  /** Fraction done, from 0 to 1; called between slices when hashing runs in JavaScript. */
  onProgress?: (fraction: number) => void;
  /** Forces the JavaScript path even where Web Crypto exists. */
  withoutWebCrypto?: boolean;
}

const yieldToPage = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** One 32-byte PBKDF2-HMAC-SHA-256 block, computed in slices (the output is one SHA-256 long). */
async function pbkdf2InSlices(
  password: Uint8Array,
  salt: Uint8Array,
  iterations: number,
  onProgress?: (fraction: number) => void,
): Promise<Uint8Array> {
  const keyed = hmac.create(sha256, password);
  const { iHash, oHash } = keyed;
  const u = new Uint8Array(32);
  // U1 = PRF(P, S || INT(1))
  iHash
    ._cloneInto()
    .update(salt)
    .update(new Uint8Array([0, 0, 0, 1]))
    .digestInto(u);
  oHash._cloneInto().update(u).digestInto(u);
  const t = u.slice();
  let work = iHash._cloneInto();
  for (let done = 1; done < iterations;) {
    const end = Math.min(iterations, (Math.floor(done / SLICE) + 1) * SLICE);
    for (; done < end; done++) {
      work = iHash._cloneInto(work);
      work.update(u).digestInto(u);
      work = oHash._cloneInto(work);
      work.update(u).digestInto(u);
      for (let i = 0; i < 32; i++) t[i]! ^= u[i]!;
    }
    onProgress?.(done / iterations);
    if (done < iterations) await yieldToPage();
  }
  keyed.destroy();
  work.destroy();
  return t;
}

/**
 * PBKDF2-HMAC-SHA-256 of the secret's UTF-8 bytes with the salt given in hexadecimal; 256 bits,
 * as 64 lower-case hexadecimal characters. Refuses a salt that is not hexadecimal. The third
 * argument is the iteration count or the options.
 */
export async function hashSecret(
  secret: string,
  saltHex: string,
  options: number | HashOptions = {},
): Promise<string> {
  const o: HashOptions = typeof options === 'number' ? { iterations: options } : options;
  const iterations = o.iterations ?? SECRET_ITERATIONS;
  const salt = fromHex(saltHex);
  const password = new TextEncoder().encode(secret);
  const subtle = o.withoutWebCrypto ? undefined : globalThis.crypto?.subtle;
  if (!subtle) return toHex(await pbkdf2InSlices(password, salt, iterations, o.onProgress));
  const key = await subtle.importKey('raw', password, 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, 256);
  o.onProgress?.(1);
  return toHex(new Uint8Array(bits));
}
