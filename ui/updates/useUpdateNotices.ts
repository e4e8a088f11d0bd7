/**
 * The shell's view of the update notices: the reminder dot, looked at again every minute, and the
 * welcome card of a newly installed version, decided once when the shell opens.
 */
import { useCallback, useEffect, useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { deviceStorage } from '../core/storage';
import { acknowledgeWelcome, postUpdateWelcome, REMINDER_REFRESH_MS, reminderDue } from './reminder';

export interface UpdateNotices {
  /** An update check is due: the dot follows the update entries. */
  reminderDue: boolean;
  /** A check was just made: the dot goes until the next evaluation says otherwise. */
  clearReminder: () => void;
  /** The version whose welcome card is still to be acknowledged. */
  welcomeVersion?: string;
  acknowledgeWelcome: () => void;
}

/** Only the main device looks for updates; elsewhere nothing is ever due. */
export function useUpdateNotices(active: boolean): UpdateNotices {
  const [due, setDue] = useState(() => active && reminderDue(deviceStorage(), Date.now()));
  const [welcome, setWelcome] = useState(() =>
    active ? postUpdateWelcome(deviceStorage(), APPLICATION.version) : undefined,
  );

  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setDue(reminderDue(deviceStorage(), Date.now())), REMINDER_REFRESH_MS);
    return () => clearInterval(timer);
  }, [active]);

  const clearReminder = useCallback(() => setDue(false), []);
  const acknowledge = useCallback(() => {
    acknowledgeWelcome(deviceStorage(), APPLICATION.version);
    setWelcome(undefined);
  }, []);

  return { reminderDue: due, clearReminder, welcomeVersion: welcome, acknowledgeWelcome: acknowledge };
}
