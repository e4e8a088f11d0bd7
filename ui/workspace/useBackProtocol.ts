/**
 * The shell's back event on the module screen: it closes the topmost overlay, then the sub-view;
 * on a bare list the event is left to the shell.
 */
import { useEffect, useRef } from 'react';

/** `closeTopmost` closes one layer and answers true, or answers false when there is none. */
export function useBackProtocol(closeTopmost: () => boolean): void {
  const back = useRef(closeTopmost);
  useEffect(() => {
    back.current = closeTopmost;
  });
  useEffect(() => {
    const onBack = (event: Event) => {
      if (back.current()) event.preventDefault();
    };
    window.addEventListener('talvek-back-module', onBack);
    return () => window.removeEventListener('talvek-back-module', onBack);
  }, []);
}
