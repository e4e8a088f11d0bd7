/**
 * Secret hashing shared by every place that stores or compares a PIN or a password: salted
 * PBKDF2-HMAC-SHA-256 through Web Crypto, and random salts from the platform's secure source.
 */

/** Iterations of PBKDF2 for every stored secret. */
export const SECRET_ITERATIONS = 600_000;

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

/** The PIN rule of every account: exactly six digits. */
export function isPin(text: string): boolean {
  return /^\d{6}$/.test(text);
}

/** `count` bytes from the cryptographic random source, as lower-case hexadecimal. */
export function randomHex(count = 16): string {
  return toHex(crypto.getRandomValues(new Uint8Array(count)));
}

/**
 * PBKDF2-HMAC-SHA-256 of the secret's UTF-8 bytes with the salt given in hexadecimal; 256 bits,
 * as 64 lower-case hexadecimal characters. Refuses a salt that is not hexadecimal.
 */
export async function hashSecret(
  secret: string,
  saltHex: string,
  iterations: number = SECRET_ITERATIONS,
): Promise<string> {
  const salt = fromHex(saltHex);
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(secret), 'PBKDF2', false, [
    'deriveBits',
  ]);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
    key,
    256,
  );
  return toHex(new Uint8Array(bits));
}
