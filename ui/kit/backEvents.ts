/**
 * The back action's window events. `talvek-back` asks the shell to go back (the browser's back
 * raises it, as the header's back button and a phone's back do through the shell); the shell's back
 * chain then sends the cancellable events of the layers that may close first: the document viewer,
 * the date picker's calendar and the module screen's sub-views. A layer that closed something
 * cancels its event, and the chain stops there.
 */
import { useEffect, useLayoutEffect, useRef } from 'react';
import { flushSync } from 'react-dom';

export const BACK_REQUEST_EVENT = 'talvek-back';
export const BACK_VIEWER_EVENT = 'talvek-back-viewer';
export const BACK_CALENDAR_EVENT = 'talvek-back-cal';
export const BACK_MODULE_EVENT = 'talvek-back-module';

/**
 * Answers a back event while mounted: `answer` closes one layer and returns true, which cancels
 * the event, or returns false to leave it to the next step of the chain.
 */
export function useBackEvent(name: string, answer: () => boolean): void {
  const latest = useRef(answer);
  // Kept in step as each render is committed, not after the next paint: a second back pressed
  // right after the first must see what the first closed.
  useLayoutEffect(() => {
    latest.current = answer;
  });
  useEffect(() => {
    const onBack = (event: Event) => {
      let closed = false;
      // What the answer closes is on screen, and in `latest`, before the next event is handled.
      flushSync(() => {
        closed = latest.current();
      });
      if (closed) event.preventDefault();
    };
    window.addEventListener(name, onBack);
    return () => window.removeEventListener(name, onBack);
  }, [name]);
}
