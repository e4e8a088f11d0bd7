/**
 * The encrypted backup file's shape and the rules every file must meet: a two-space indented JSON
 * object whose salt, IV and ciphertext are arrays with one byte per element, so every byte stands
 * on its own line. That format is fixed: files written by one installation must be restored by
 * another. Sealing is in `backupCrypto.ts`, the content in `backupContent.ts`, the text in
 * `backupFileText.ts`.
 */
import type { Structure } from '../core/structure';

export const BACKUP_ITERATIONS = 600_000;

/**
 * The largest iteration count a file may ask for. The count comes from outside: a crafted file
 * with billions of iterations would keep the key derivation busy for hours. Ten times what this
 * system writes leaves room for a later, stronger setting and stays a few seconds on a modest laptop.
 */
export const MAX_BACKUP_ITERATIONS = 6_000_000;

export const SHORT_BACKUP_PASSPHRASE = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';
export const BACKUP_PASSPHRASE_MIN = 6;

export interface BackupFile {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

/** The same file with its byte arrays kept as typed arrays (no 30-million-element JS array). */
export interface SealedBackup {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

/**
 * Failure to read, open or restore a backup file. Every cause before the content is decrypted
 * ends as the one passphrase sentence; after it, the content or the store is named.
 */
export class BackupError extends Error {
  constructor(
    readonly code:
      'phrase_courte' | 'fichier_invalide' | 'iterations' | 'dechiffrement' | 'contenu' | 'enregistrement',
    message: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
    this.name = 'BackupError';
  }
}

/** The decrypted content: identity, export instant and one array of records per module table. */
export type BackupContent = Record<string, unknown> & {
  application: string;
  exporte_le: string;
  structure: Structure | Record<string, unknown>;
};

/** Counted in UTF-16 code units, so a character outside the BMP counts as two. */
export function passphraseLongEnough(passphrase: string): boolean {
  return passphrase.length >= BACKUP_PASSPHRASE_MIN;
}

function toByteArray(value: unknown, name: string): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (!Array.isArray(value)) {
    throw new BackupError('fichier_invalide', `Le membre ${name} de la sauvegarde est absent.`);
  }
  const bytes = new Uint8Array(value.length);
  for (let i = 0; i < value.length; i++) {
    const b = value[i] as unknown;
    if (typeof b !== 'number' || !Number.isInteger(b) || b < 0 || b > 255) {
      throw new BackupError(
        'fichier_invalide',
        `Le membre ${name} de la sauvegarde contient une valeur invalide.`,
      );
    }
    bytes[i] = b;
  }
  return bytes;
}

/**
 * The iteration count of a file: 600 000 when missing or zero; refused when it is not a positive
 * whole number or above the ceiling, before any derivation starts.
 */
export function fileIterations(value: unknown): number {
  if (value === undefined || value === null || value === 0) return BACKUP_ITERATIONS;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 1 || value > MAX_BACKUP_ITERATIONS) {
    throw new BackupError('iterations', "Le nombre d'itérations de la sauvegarde est hors limites.");
  }
  return value;
}

/** Checks a parsed file object and keeps its byte arrays as typed arrays. */
export function readBackupFile(parsed: unknown): SealedBackup {
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new BackupError('fichier_invalide', "Le fichier n'est pas une sauvegarde.");
  }
  const file = parsed as Record<string, unknown>;
  const iterations = fileIterations(file.iterations);
  const sel = toByteArray(file.sel, 'sel');
  const iv = toByteArray(file.iv, 'iv');
  const donnees = toByteArray(file.donnees, 'donnees');
  if (iv.length === 0 || donnees.length < 16) {
    throw new BackupError('fichier_invalide', 'La sauvegarde est tronquée.');
  }
  return {
    version: Number(file.version),
    algorithme: String(file.algorithme),
    kdf: String(file.kdf),
    iterations,
    sel,
    iv,
    donnees,
  };
}

/** The plain-array form of a file, as JSON.stringify would see it. */
export function plainBackupFile(file: SealedBackup): BackupFile {
  return { ...file, sel: [...file.sel], iv: [...file.iv], donnees: [...file.donnees] };
}
