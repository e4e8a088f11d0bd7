/**
 * Document layout preferences are kept on the device: the orientation of each document kind and,
 * per module, the alignment profile of its list table live in local storage, never in the store, so
 * backups, sync packages and snapshots do not carry them. Reads never fail (defaults stand in for
 * anything missing or malformed) and writes that the storage refuses are dropped silently.
 */
import { deviceStorage, readJsonKey, writeJsonKey, type KeyValueStorage } from '../core/storage';

/** The part of local storage these preferences use; tests pass an in-memory one. */
export type PrefsStorage = KeyValueStorage;

export const defaultStorage = deviceStorage;

/** The stored JSON value of a key; undefined when absent or unreadable. */
export function readPrefs(key: string, storage: PrefsStorage | undefined): unknown {
  return readJsonKey(storage, key);
}

/** Stores a value as JSON under a key. */
export function writePrefs(key: string, value: unknown, storage: PrefsStorage | undefined): void {
  // A full or refusing storage loses the preference; the running screen keeps its choice.
  writeJsonKey(storage, key, value);
}

/** A stored value that can hold named entries (not an array). */
export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
