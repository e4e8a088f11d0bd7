/**
 * Device preferences kept in local storage: the colour theme and the display size of form fields,
 * each under a device key and a per-account key. The device key is read first, so the choice made
 * last on the device wins.
 */
import { readKey, writeKey, type KeyValueStorage } from '../core/storage';

export type Theme = 'clair' | 'sombre';

export const THEME_KEY = 'talvek-theme';
export const FORM_DISPLAY_KEY = 'talvek-form-affichage';
export const FORM_DISPLAY_PHONE_KEY = 'talvek-form-affichage-android';

export interface FormDisplay {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

export const HEIGHT_RANGE = { min: 40, max: 56 } as const;
export const GAP_RANGE = { min: 2, max: 16 } as const;

const DESKTOP_DEFAULTS: FormDisplay = { hauteurChampPx: 44, espacementLibellePx: 8 };
const PHONE_DEFAULTS: FormDisplay = { hauteurChampPx: 40, espacementLibellePx: 2 };

function accountKey(key: string, accountId?: string): string | undefined {
  return accountId ? `${key}-${accountId}` : undefined;
}

function asTheme(value: string | null): Theme | undefined {
  return value === 'clair' || value === 'sombre' ? value : undefined;
}

/** The device theme, else the account's, else "clair". */
export function readTheme(storage: KeyValueStorage | undefined, accountId?: string): Theme {
  const own = accountKey(THEME_KEY, accountId);
  return (
    asTheme(readKey(storage, THEME_KEY)) ?? (own ? asTheme(readKey(storage, own)) : undefined) ?? 'clair'
  );
}

/** Keeps the theme for the device and, when one is signed in, for the account. */
export function storeTheme(storage: KeyValueStorage | undefined, theme: Theme, accountId?: string): void {
  writeKey(storage, THEME_KEY, theme);
  const own = accountKey(THEME_KEY, accountId);
  if (own) writeKey(storage, own, theme);
}

/** The desktop or phone defaults. */
export function layoutDefaults(phone: boolean): FormDisplay {
  return { ...(phone ? PHONE_DEFAULTS : DESKTOP_DEFAULTS) };
}

function formKey(phone: boolean): string {
  return phone ? FORM_DISPLAY_PHONE_KEY : FORM_DISPLAY_KEY;
}

function limit(value: number, range: { min: number; max: number }): number {
  return Math.min(range.max, Math.max(range.min, value));
}

function stored(storage: KeyValueStorage | undefined, phone: boolean, accountId?: string): string | null {
  const own = accountKey(formKey(phone), accountId);
  return (own ? readKey(storage, own) : null) ?? readKey(storage, formKey(phone));
}

function measure(value: unknown, fallback: number, range: { min: number; max: number }): number {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? limit(value, range) : fallback;
}

function writeForm(
  storage: KeyValueStorage | undefined,
  phone: boolean,
  values: FormDisplay,
  customised: boolean,
  accountId?: string,
): void {
  const text = JSON.stringify({ ...values, personnaliseParUtilisateur: customised, versionSchema: 2 });
  writeKey(storage, formKey(phone), text);
  const own = accountKey(formKey(phone), accountId);
  if (own) writeKey(storage, own, text);
}

/**
 * The form display of the current layout, limited to its ranges. On phones, the desktop pair that
 * the user never chose is replaced by the phone defaults and written back.
 */
export function readFormDisplay(
  storage: KeyValueStorage | undefined,
  phone: boolean,
  accountId?: string,
): FormDisplay {
  const defaults = layoutDefaults(phone);
  try {
    const text = stored(storage, phone, accountId);
    if (text === null) return defaults;
    const parsed = JSON.parse(text) as Record<string, unknown>;
    const values: FormDisplay = {
      hauteurChampPx: measure(parsed.hauteurChampPx, defaults.hauteurChampPx, HEIGHT_RANGE),
      espacementLibellePx: measure(parsed.espacementLibellePx, defaults.espacementLibellePx, GAP_RANGE),
    };
    const desktopPair =
      values.hauteurChampPx === DESKTOP_DEFAULTS.hauteurChampPx &&
      values.espacementLibellePx === DESKTOP_DEFAULTS.espacementLibellePx;
    if (phone && parsed.personnaliseParUtilisateur !== true && desktopPair) {
      writeForm(storage, phone, PHONE_DEFAULTS, false, accountId);
      return layoutDefaults(true);
    }
    return values;
  } catch {
    return defaults;
  }
}

/** Limits the values and keeps them for the layout; the customised flag is carried over as stored. */
export function storeFormDisplay(
  storage: KeyValueStorage | undefined,
  phone: boolean,
  values: FormDisplay,
  accountId?: string,
): FormDisplay {
  const limited: FormDisplay = {
    hauteurChampPx: limit(values.hauteurChampPx, HEIGHT_RANGE),
    espacementLibellePx: limit(values.espacementLibellePx, GAP_RANGE),
  };
  let customised = false;
  try {
    const text = stored(storage, phone, accountId);
    customised =
      text !== null &&
      (JSON.parse(text) as { personnaliseParUtilisateur?: unknown }).personnaliseParUtilisateur === true;
  } catch {
    // An unreadable stored value was not a choice of the user.
  }
  writeForm(storage, phone, limited, customised, accountId);
  return limited;
}
