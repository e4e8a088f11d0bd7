import type React from 'react';
import './kit.css';

/** The row of a modal dialog's buttons, under its text. */
export function ModalActions({
  className,
  children,
}: {
  className?: string;
  children: React.ReactNode;
}): React.JSX.Element {
  return (
    <div className={className ? `talvek-modale-actions ${className}` : 'talvek-modale-actions'}>
      {children}
    </div>
  );
}
