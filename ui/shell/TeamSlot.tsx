import type React from 'react';
import { hostBridgePresent } from '../core/bridge';
import { announcedAddress } from '../lan/announcedAddress';
import { LanCard } from '../lan/LanCard';
import { SyncPackageActions } from '../sync/SyncPackageActions';
import { TeamScreen } from '../team/TeamScreen';
import { useShell } from './shellContext';

/**
 * The team screen as the shell mounts it: the local-network card on top, the sync package buttons
 * under the accounts, and every team change mirrored to the server while it runs.
 */
export function TeamSlot(): React.JSX.Element {
  const shell = useShell();
  const { lan } = shell;
  const running = lan?.status.actif === true;
  return (
    <TeamScreen
      shell={shell}
      lanCard={
        lan && (
          <LanCard
            status={lan.status}
            onToggle={() => lan.control.toggle()}
            onRevoke={(session) => lan.control.revoke(session)}
          />
        )
      }
      syncActions={(onMessage) => (
        <SyncPackageActions
          store={shell.store}
          account={shell.account}
          recount={shell.recount}
          addConflicts={shell.addConflicts}
          onMessage={onMessage}
        />
      )}
      lanAddress={running && lan.status.url_base ? lan.status.url_base : undefined}
      // Collaborators must see a new account or invitation before they try it.
      onTeamChanged={() => void lan?.control.teamChanged()}
      sharing={
        lan && hostBridgePresent()
          ? {
              running,
              announcedAddress,
              // The same switch as the card's, but it only ever starts: a server started meanwhile
              // (from the card) is left running.
              start: async () => (lan.control.status.actif ? undefined : lan.control.toggle()),
            }
          : undefined
      }
    />
  );
}
