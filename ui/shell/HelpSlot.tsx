import type React from 'react';
import { AboutScreen } from '../help/AboutScreen';
import { HelpScreen } from '../help/HelpScreen';
import { useShell } from './shellContext';
import { useOpenDocument } from './viewerContext';

/** The help screen inside the frame. */
export function HelpSlot(): React.JSX.Element {
  const shell = useShell();
  const openDocument = useOpenDocument();
  return (
    <HelpScreen
      store={shell.store}
      structure={shell.structure}
      secondary={shell.secondary}
      openDocument={openDocument}
      onOpenModule={shell.openModule}
      onOpenTraining={() => shell.openScreen('formation')}
      onOpenUpdates={() => shell.openScreen('mises_a_jour')}
    />
  );
}

/** The About screen inside the frame. */
export function AboutSlot(): React.JSX.Element {
  const shell = useShell();
  return (
    <AboutScreen
      store={shell.store}
      secondary={shell.secondary}
      onOpenUpdates={() => shell.openScreen('mises_a_jour')}
    />
  );
}
