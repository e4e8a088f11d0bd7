import type React from 'react';
import { badgeColour, shortStatus } from './statusBadge';

/** A coloured status badge; the short form shows the phone label with the full status as tooltip. */
export function StatusBadge({
  statut,
  court = false,
}: {
  statut: string;
  court?: boolean;
}): React.JSX.Element {
  const colour = badgeColour(statut);
  return (
    <span className={`ws-badge ws-badge-${colour}`} data-couleur={colour} title={court ? statut : undefined}>
      {court ? shortStatus(statut) : statut}
    </span>
  );
}
