import type React from 'react';

interface Props {
  message: string;
  onClose: () => void;
  /** Classes of the live region (always present), of the message box and of its close button. */
  regionClass?: string;
  boxClass: string;
  buttonClass: string;
  /** Test ids: of the box, of the text, of the close button. */
  boxTestId?: string;
  textTestId?: string;
  closeTestId?: string;
  /** A fuller name for the close button than its text. */
  closeLabel?: string;
}

/**
 * The message a screen shows after an action, with its "Fermer" button, inside a live region that
 * is always present, so that each outcome (saved, imported, failed) is read out when it appears.
 */
export function ClosableMessage(props: Props): React.JSX.Element {
  return (
    <div className={props.regionClass} role="status" aria-live="polite">
      {props.message !== '' && (
        <div className={props.boxClass} data-testid={props.boxTestId}>
          <span data-testid={props.textTestId}>{props.message}</span>
          <button
            type="button"
            className={props.buttonClass}
            data-testid={props.closeTestId}
            aria-label={props.closeLabel}
            onClick={props.onClose}
          >
            Fermer
          </button>
        </div>
      )}
    </div>
  );
}
