import type React from 'react';

interface Props {
  titre: string;
  testId?: string;
  children: React.ReactNode;
  actions: React.ReactNode;
  ariaLabel?: string;
}

/** A modal dialog over the screen; the caller decides how it closes. */
export function Dialog({ titre, testId, children, actions, ariaLabel }: Props): React.JSX.Element {
  return (
    <div className="ws-modal-bg talvek-no-print">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel ?? titre}
        data-testid={testId}
        className="ws-modal"
      >
        <h3>{titre}</h3>
        <div className="ws-modal-texte">{children}</div>
        <div className="ws-modal-actions">{actions}</div>
      </div>
    </div>
  );
}
