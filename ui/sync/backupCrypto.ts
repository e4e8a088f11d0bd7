/**
 * Sealing of the backup: PBKDF2-HMAC-SHA-256 derives an AES-256 key from the passphrase, and
 * AES-GCM seals the compact JSON of the content.
 */
import {
  BACKUP_ITERATIONS,
  BackupError,
  passphraseLongEnough,
  readBackupFile,
  SHORT_BACKUP_PASSPHRASE,
  type SealedBackup,
} from './backupFile';

async function deriveKey(passphrase: string, salt: Uint8Array, iterations: number): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey(
    'raw',
    new TextEncoder().encode(passphrase),
    'PBKDF2',
    false,
    ['deriveKey'],
  );
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as Uint8Array<ArrayBuffer>, iterations },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/**
 * Encrypts the content with a fresh salt and IV. Refuses a passphrase shorter than 6 characters.
 */
export async function encryptBackup(
  content: unknown,
  passphrase: string,
  iterations: number = BACKUP_ITERATIONS,
): Promise<SealedBackup> {
  if (!passphraseLongEnough(passphrase)) throw new BackupError('phrase_courte', SHORT_BACKUP_PASSPHRASE);
  return encryptBackupBytes(new TextEncoder().encode(JSON.stringify(content)), passphrase, iterations);
}

/** Encrypts a content already written as compact JSON bytes (`backupContentBytes`). */
export async function encryptBackupBytes(
  plain: Uint8Array,
  passphrase: string,
  iterations: number = BACKUP_ITERATIONS,
): Promise<SealedBackup> {
  if (!passphraseLongEnough(passphrase)) throw new BackupError('phrase_courte', SHORT_BACKUP_PASSPHRASE);
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await deriveKey(passphrase, sel, iterations);
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain as Uint8Array<ArrayBuffer>);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations,
    sel,
    iv,
    donnees: new Uint8Array(sealed),
  };
}

/**
 * Decrypts a file (parsed object or already checked) with the passphrase. Fails when the tag does
 * not match (wrong passphrase, altered file) or the plaintext is not a JSON object.
 */
export async function decryptBackup(file: unknown, passphrase: string): Promise<Record<string, unknown>> {
  const sealed = isSealed(file) ? file : readBackupFile(file);
  const key = await deriveKey(passphrase, sealed.sel, sealed.iterations);
  let plain: ArrayBuffer;
  try {
    plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: sealed.iv as Uint8Array<ArrayBuffer> },
      key,
      sealed.donnees as Uint8Array<ArrayBuffer>,
    );
  } catch (error) {
    throw new BackupError('dechiffrement', 'La sauvegarde ne se déchiffre pas avec cette phrase.', {
      cause: error,
    });
  }
  let content: unknown;
  try {
    content = JSON.parse(new TextDecoder().decode(plain));
  } catch (error) {
    throw new BackupError('contenu', 'Le contenu déchiffré est illisible.', { cause: error });
  }
  if (typeof content !== 'object' || content === null || Array.isArray(content)) {
    throw new BackupError('contenu', 'Le contenu déchiffré est illisible.');
  }
  return content as Record<string, unknown>;
}

function isSealed(file: unknown): file is SealedBackup {
  return (
    typeof file === 'object' &&
    file !== null &&
    (file as SealedBackup).donnees instanceof Uint8Array &&
    (file as SealedBackup).sel instanceof Uint8Array &&
    (file as SealedBackup).iv instanceof Uint8Array
  );
}
