/**
 * Where updates come from and which keys may sign them. The defaults are the publisher's; a build
 * may replace them (VITE_TALVEK_UPDATE_HOST, VITE_TALVEK_UPDATE_KEYS as a comma-separated list),
 * which is how the tests point the application at their own server and key pair. Nothing read at
 * run time can change them.
 */

export interface UpdateSettings {
  /** The update server's host name without its "www." label. */
  hote: string;
  /** Ed25519 public keys, 43 base64url characters each; a manifest signed by any of them is accepted. */
  clesVerification: readonly string[];
}

export const DEFAULT_UPDATE_HOST = 'talvek.org';

export const DEFAULT_VERIFICATION_KEYS: readonly string[] = [
  '48tnchsRF6mOYskek3Wg5I2ZzIqy-Vn-DmF90nCbeRE',
  'LKVkMLbhcGpJUDpDxJGG5FWwIaXoCgvlmmsNqUQ6c-Q',
];

function listed(value: string | undefined): string[] {
  return (value ?? '')
    .split(',')
    .map((key) => key.trim())
    .filter((key) => key !== '');
}

/** The settings of this build. */
export function updateSettings(): UpdateSettings {
  const env = import.meta.env as Record<string, string | undefined>;
  const hote = env.VITE_TALVEK_UPDATE_HOST?.trim();
  const cles = listed(env.VITE_TALVEK_UPDATE_KEYS);
  return {
    hote: hote ? hote : DEFAULT_UPDATE_HOST,
    clesVerification: cles.length > 0 ? cles : DEFAULT_VERIFICATION_KEYS,
  };
}
