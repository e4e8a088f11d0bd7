/**
 * The web view's key/value storages, reached through functions that never throw: storage that is
 * unavailable or full reads as empty and skips writes, since preferences and drafts are optional.
 */

export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** Reads a key; null when absent or when the storage cannot be read. */
export function readKey(storage: KeyValueStorage | undefined, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

/** Writes a key; failures are ignored. */
export function writeKey(storage: KeyValueStorage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Full or forbidden storage: the preference simply is not kept.
  }
}

/** Removes a key; failures are ignored. */
export function removeKey(storage: KeyValueStorage | undefined, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // Nothing to undo.
  }
}

/** Reads a key holding JSON; undefined when absent, unreadable or not JSON. */
export function readJsonKey(storage: KeyValueStorage | undefined, key: string): unknown {
  const text = readKey(storage, key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Writes a value as JSON; failures are ignored. */
export function writeJsonKey(storage: KeyValueStorage | undefined, key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeKey(storage, key, text);
}

function reach(get: () => Storage): KeyValueStorage | undefined {
  try {
    return get();
  } catch {
    return undefined;
  }
}

/** The window's local storage, when it can be reached. */
export function deviceStorage(): KeyValueStorage | undefined {
  return reach(() => globalThis.localStorage);
}

/** The window's session storage (emptied when the window closes), when it can be reached. */
export function windowSessionStorage(): KeyValueStorage | undefined {
  return reach(() => globalThis.sessionStorage);
}

/** A storage held in memory, for tests and as a stand-in. */
export function memoryStorage(
  initial: Record<string, string> = {},
): KeyValueStorage & { dump(): Record<string, string> } {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, String(value)),
    removeItem: (key) => void values.delete(key),
    dump: () => Object.fromEntries(values),
  };
}
