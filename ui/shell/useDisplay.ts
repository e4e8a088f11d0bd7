/**
 * Display preferences applied to the document element: layout class, keyboard class, theme and
 * form field sizes. The layout flag follows the window through resize events.
 */
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { isKeyboardOpen, isPhoneLayout } from './layout';
import {
  readFormDisplay,
  readTheme,
  storeFormDisplay,
  storeTheme,
  type FormDisplay,
  type Theme,
} from './preferences';
import { deviceStorage } from '../core/storage';

function subscribeResize(notify: () => void): () => void {
  window.addEventListener('resize', notify);
  window.addEventListener('orientationchange', notify);
  return () => {
    window.removeEventListener('resize', notify);
    window.removeEventListener('orientationchange', notify);
  };
}

function phoneNow(): boolean {
  return isPhoneLayout({
    width: window.innerWidth || undefined,
    height: window.innerHeight || undefined,
    coarsePointer: window.matchMedia?.('(pointer: coarse)').matches ?? false,
  });
}

/** True while the phone layout holds; sets `talvek-apk-phone` on the document element. */
export function usePhoneLayout(): boolean {
  const phone = useSyncExternalStore(subscribeResize, phoneNow);
  useEffect(() => {
    document.documentElement.classList.toggle('talvek-apk-phone', phone);
  }, [phone]);
  return phone;
}

/** Keeps `talvek-kb-open` on the document element while the on-screen keyboard is taken to be up. */
export function useKeyboardClass(): void {
  useEffect(() => {
    const root = document.documentElement;
    const update = (focused: Element | null) => {
      const field = focused instanceof HTMLElement ? focused : null;
      root.classList.toggle(
        'talvek-kb-open',
        isKeyboardOpen({
          width: window.innerWidth,
          innerHeight: window.innerHeight,
          viewportHeight: window.visualViewport?.height,
          focused: field ? { tag: field.tagName, type: field.getAttribute('type') ?? undefined } : undefined,
        }),
      );
    };
    const now = () => update(document.activeElement);
    const focusIn = (event: FocusEvent) => update(event.target as Element | null);
    let later: ReturnType<typeof setTimeout> | undefined;
    const focusOut = () => {
      clearTimeout(later);
      later = setTimeout(now, 40);
    };
    window.visualViewport?.addEventListener('resize', now);
    window.addEventListener('resize', now);
    document.addEventListener('focusin', focusIn);
    document.addEventListener('focusout', focusOut);
    now();
    return () => {
      clearTimeout(later);
      window.visualViewport?.removeEventListener('resize', now);
      window.removeEventListener('resize', now);
      document.removeEventListener('focusin', focusIn);
      document.removeEventListener('focusout', focusOut);
    };
  }, []);
}

/** Sets the theme on the document element and keeps it for the device (and the account). */
export function applyTheme(theme: Theme, accountId?: string): void {
  document.documentElement.dataset.theme = theme;
  storeTheme(deviceStorage(), theme, accountId);
}

interface Chosen<T> {
  key: string;
  value: T;
}

/**
 * Theme and form display of the signed-in account on this layout. A choice holds until the
 * account or the layout changes, when the stored values are read again.
 */
export function useDisplayPreferences(accountId: string | undefined, phone: boolean, locked: boolean) {
  const key = `${accountId ?? ''}|${phone ? 'phone' : 'large'}`;
  const [themeChoice, setThemeChoice] = useState<Chosen<Theme>>();
  const [formChoice, setFormChoice] = useState<Chosen<FormDisplay>>();
  const theme = themeChoice?.key === key ? themeChoice.value : readTheme(deviceStorage(), accountId);
  const formDisplay =
    formChoice?.key === key ? formChoice.value : readFormDisplay(deviceStorage(), phone, accountId);

  useEffect(() => {
    applyTheme(theme, accountId);
  }, [theme, accountId, locked]);

  const { hauteurChampPx, espacementLibellePx } = formDisplay;
  useEffect(() => {
    const kept = storeFormDisplay(deviceStorage(), phone, { hauteurChampPx, espacementLibellePx }, accountId);
    const style = document.documentElement.style;
    style.setProperty('--talvek-field-height', `${kept.hauteurChampPx}px`);
    style.setProperty('--talvek-label-gap', `${kept.espacementLibellePx}px`);
  }, [hauteurChampPx, espacementLibellePx, phone, accountId]);

  const toggleTheme = useCallback(() => {
    setThemeChoice({ key, value: theme === 'sombre' ? 'clair' : 'sombre' });
  }, [key, theme]);
  const setFormDisplay = useCallback((value: FormDisplay) => setFormChoice({ key, value }), [key]);
  return { theme, toggleTheme, formDisplay, setFormDisplay };
}
