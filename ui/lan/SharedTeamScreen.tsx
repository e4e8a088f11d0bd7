import type React from 'react';
import { useShell } from '../shell/shellContext';
import { TeamScreen } from '../team/TeamScreen';
import { LanCard } from './LanCard';

interface SharedTeamScreenProps {
  syncActions?: React.ComponentProps<typeof TeamScreen>['syncActions'];
}

/** The team screen with the local-network card on top, and the team mirrored to the server. */
export function SharedTeamScreen({ syncActions }: SharedTeamScreenProps): React.JSX.Element {
  const { lan } = useShell();
  const running = lan?.status.actif === true;
  return (
    <TeamScreen
      syncActions={syncActions}
      lanCard={
        lan && (
          <LanCard
            status={lan.status}
            onToggle={() => lan.control.toggle()}
            onRevoke={(session) => lan.control.revoke(session)}
          />
        )
      }
      lanAddress={running && lan.status.url_base ? lan.status.url_base : undefined}
      // Collaborators must see a new account or invitation before they try it.
      onTeamChanged={() => void lan?.control.pullAndPublish()}
    />
  );
}
