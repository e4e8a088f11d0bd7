/**
 * The platform the update server is asked about, and the installer each one gets. The window's
 * host runs on Windows (an .exe installer) or on Linux (a Debian package); a plain browser is a
 * phone of the team (an Android package).
 */

const SUFFIXES: Readonly<Record<string, string>> = { windows: 'exe', linux: 'deb' };
const LABELS: Readonly<Record<string, string>> = { windows: 'Windows', linux: 'Linux', android: 'Android' };

/** The platform of the application window, read from the web view's own description. */
export function windowPlatform(userAgent: string): 'windows' | 'linux' {
  return /Windows/i.test(userAgent) ? 'windows' : 'linux';
}

/** The query's platform: the window's when the host bridge is there, otherwise "android". */
export function updatePlatform(bridge: boolean, userAgent: string): string {
  return bridge ? windowPlatform(userAgent) : 'android';
}

/** The installer's suffix for a manifest's `platform`. */
export function installerSuffix(platform: string): string {
  return SUFFIXES[platform] ?? 'apk';
}

/** The platform's name in messages about the host's install. */
export function platformLabel(userAgent: string = globalThis.navigator?.userAgent ?? ''): string {
  return LABELS[windowPlatform(userAgent)] ?? 'Windows';
}
