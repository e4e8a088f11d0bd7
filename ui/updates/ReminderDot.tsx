import type React from 'react';

export const REMINDER_TOOLTIP = 'Pensez à vérifier les mises à jour si vous le souhaitez';

/** The red dot that follows the update entries when a check is due. */
export function ReminderDot(): React.JSX.Element {
  return (
    <span
      className="talvek-point-rappel"
      data-testid="point-rappel-maj"
      title={REMINDER_TOOLTIP}
      aria-label={REMINDER_TOOLTIP}
      role="img"
    />
  );
}
