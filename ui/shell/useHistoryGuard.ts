/**
 * Keeps the browser's back from leaving the application: two guard entries are laid on the
 * history at start, and every "back" runs the shell's back chain (event `talvek-back`) and lays a
 * new guard entry.
 */
import { useEffect } from 'react';
import { BACK_REQUEST_EVENT } from '../kit/backEvents';

export function useHistoryGuard(): void {
  useEffect(() => {
    if (location.pathname.includes('rejoindre-equipe')) return;
    const guard = { talvekGuard: 1 };
    history.replaceState(guard, '');
    history.pushState(guard, '');
    const popped = () => {
      window.dispatchEvent(new Event(BACK_REQUEST_EVENT));
      history.pushState(guard, '');
    };
    window.addEventListener('popstate', popped);
    return () => window.removeEventListener('popstate', popped);
  }, []);
}
