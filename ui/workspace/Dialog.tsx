import type React from 'react';
import { ModalActions } from '../kit/ModalActions';
import { ModalFrame } from '../kit/ModalFrame';

interface Props {
  titre: string;
  testId?: string;
  children: React.ReactNode;
  actions: React.ReactNode;
  ariaLabel?: string;
  /** Escape's way out (the dialog's cancelling button). */
  onEscape: () => void;
  /** While the dialog's action runs, Escape does not close it. */
  busy?: boolean;
}

/** A modal dialog over the screen; the caller decides how it closes. */
export function Dialog({
  titre,
  testId,
  children,
  actions,
  ariaLabel,
  onEscape,
  busy,
}: Props): React.JSX.Element {
  return (
    <ModalFrame
      label={ariaLabel ?? titre}
      testId={testId}
      className="ws-modal"
      backdropClassName="talvek-modale-voile ws-modal-bg talvek-no-print"
      onEscape={onEscape}
      busy={busy}
    >
      <h2>{titre}</h2>
      <div className="ws-modal-texte">{children}</div>
      <ModalActions className="ws-modal-actions">{actions}</ModalActions>
    </ModalFrame>
  );
}
