import type React from 'react';
import { TrainingScreen } from '../training/TrainingScreen';
import { useShell } from './shellContext';
import { useOpenDocument } from './viewerContext';

/** The training screen inside the frame: the signed-in person is the learner. */
export function TrainingSlot(): React.JSX.Element {
  const shell = useShell();
  const openDocument = useOpenDocument();
  return (
    <TrainingScreen
      store={shell.store}
      apprenant={shell.account.nom_complet || shell.account.identifiant}
      structure={shell.structure}
      openDocument={openDocument}
      onPractise={shell.practise}
    />
  );
}
