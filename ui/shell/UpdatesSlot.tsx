import type React from 'react';
import { UpdatesScreen } from '../updates/UpdatesScreen';
import { useShell } from './shellContext';

/** The updates screen inside the frame. */
export function UpdatesSlot(): React.JSX.Element {
  const shell = useShell();
  return (
    <UpdatesScreen
      store={shell.store}
      user={shell.account.identifiant || 'proprietaire'}
      clearReminder={shell.updateNotices.clearReminder}
    />
  );
}
