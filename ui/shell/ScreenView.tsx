import type React from 'react';
import { moduleById } from '../core/catalogue/catalogue';
import { Dashboard } from './Dashboard';
import { AboutSlot, HelpSlot } from './HelpSlot';
import { JournalScreen } from './JournalScreen';
import { ModuleSlot } from './ModuleSlot';
import type { NavState } from './navigation';
import { PendingScreen } from './PendingScreen';
import { screenEntry } from './screens';
import { SettingsScreen } from './settings/SettingsScreen';
import { TeamSlot } from './TeamSlot';
import { TrainingSlot } from './TrainingSlot';
import { UpdatesSlot } from './UpdatesSlot';

/** The one screen the shell shows. */
export function ScreenView({ nav }: { nav: NavState }): React.JSX.Element {
  switch (nav.ecran) {
    case 'accueil':
      return <Dashboard />;
    case 'module':
      return <ModuleSlot key={nav.moduleId} module={moduleById(nav.moduleId)} />;
    case 'parametres':
      return <SettingsScreen />;
    case 'journal':
      return <JournalScreen />;
    case 'equipe':
      return <TeamSlot />;
    case 'formation':
      return <TrainingSlot />;
    case 'aide':
      return <HelpSlot />;
    case 'apropos':
      return <AboutSlot />;
    case 'mises_a_jour':
      return <UpdatesSlot />;
    default:
      return <PendingScreen key={nav.ecran} title={screenEntry(nav.ecran).titreDefaut} />;
  }
}
