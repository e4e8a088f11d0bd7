import type React from 'react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { focusElement, focusHeading, screenHeading, tabbables } from './focus';
import './kit.css';

/** Said when Escape is pressed while the dialog's step runs and may not be left. */
export const BUSY_ESCAPE = 'Une opération est en cours : attendez sa fin pour fermer cette fenêtre.';

/** The dialogs on screen, the last opened last: only the topmost answers the keyboard. */
const openFrames: HTMLElement[] = [];

export interface ModalFrameProps {
  /** Accessible name of the dialog. */
  label: string;
  testId?: string;
  /** Classes of the dialog box and of the veil behind it. */
  className?: string;
  backdropClassName?: string;
  /** Escape closes the dialog through this; without it Escape does nothing. */
  onEscape?: () => void;
  /** While a step runs, Escape says why the dialog stays instead of closing it. */
  busy?: boolean;
  /** A press on the veil (outside the box). */
  onBackdropClick?: () => void;
  describedBy?: string;
  /** Extra attributes of the dialog box (data-* of a caller's contract). */
  boxProps?: Record<string, string | undefined>;
  children: React.ReactNode;
}

/**
 * The one frame of every modal dialog: focus moves in when it opens and back to what had it when
 * it closes; Tab and Shift+Tab stay inside; Escape closes it unless a step is running.
 * The element to focus first carries `data-autofocus` (else the first control is taken).
 */
export function ModalFrame(props: ModalFrameProps): React.JSX.Element {
  const boxRef = useRef<HTMLDivElement>(null);
  // Read while rendering, before a child's autoFocus can move the focus into the dialog.
  const [opener] = useState(() => document.activeElement as HTMLElement | null);
  const [refusal, setRefusal] = useState('');
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });
  if (!props.busy && refusal !== '') setRefusal('');

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    openFrames.push(box);
    if (!box.contains(document.activeElement)) {
      const first = box.querySelector<HTMLElement>('[data-autofocus]') ?? tabbables(box)[0];
      if (!focusElement(first)) focusElement(box);
    }
    return () => {
      openFrames.splice(openFrames.indexOf(box), 1);
      // Only when the focus is still in the dialog (or lost): something else may have taken it.
      const active = document.activeElement;
      if (active && active !== document.body && !box.contains(active)) return;
      const back = opener && opener !== document.body && opener.isConnected ? opener : null;
      if (!focusElement(back) && openFrames.length === 0) {
        focusHeading(screenHeading(document.querySelector('main') ?? document));
      }
    };
  }, [opener]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const box = boxRef.current;
      if (!box || openFrames[openFrames.length - 1] !== box) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        if (latest.current.busy) setRefusal(BUSY_ESCAPE);
        else latest.current.onEscape?.();
      } else if (event.key === 'Tab') {
        const stops = tabbables(box);
        const first = stops[0];
        const last = stops[stops.length - 1];
        const active = document.activeElement;
        if (!first || !last) {
          event.preventDefault();
          focusElement(box);
        } else if (event.shiftKey && (active === first || !box.contains(active) || active === box)) {
          event.preventDefault();
          focusElement(last);
        } else if (!event.shiftKey && (active === last || !box.contains(active))) {
          event.preventDefault();
          focusElement(first);
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      className={props.backdropClassName}
      onClick={
        props.onBackdropClick ? (e) => e.target === e.currentTarget && props.onBackdropClick?.() : undefined
      }
    >
      <div
        ref={boxRef}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        aria-describedby={props.describedBy}
        data-testid={props.testId}
        className={props.className}
        tabIndex={-1}
        {...props.boxProps}
      >
        {props.children}
        {refusal && (
          <p className="talvek-kit-refus" role="alert" data-testid="refus-fermeture">
            {refusal}
          </p>
        )}
      </div>
    </div>
  );
}
