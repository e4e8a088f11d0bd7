/** The French description of a collaborator's device, sent at join and sign-in. */

const LABELS: readonly (readonly [RegExp, string])[] = [
  [/android/i, 'Téléphone / Tablette Android'],
  [/iphone|ipad|ios/i, 'iPhone / iPad'],
  [/windows/i, 'Ordinateur Windows'],
  [/mac/i, 'Ordinateur Mac'],
];

/** The first matching kind of device in the browser's user-agent text. */
export function deviceLabel(userAgent: string): string {
  return LABELS.find(([pattern]) => pattern.test(userAgent))?.[1] ?? 'Navigateur collaborateur';
}
