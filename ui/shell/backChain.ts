/**
 * The back chain shared by the header's back button, the contextual "Retour", the browser's back
 * and a phone's hardware back: the first step that applies wins. Overlays of other screens answer
 * the named window events and cancel them when they closed something.
 */
import { BACK_CALENDAR_EVENT, BACK_MODULE_EVENT, BACK_VIEWER_EVENT } from '../kit/backEvents';

export interface BackContext {
  /** Where the back events are sent (the window). */
  target: EventTarget;
  /** True when an element matches the selector (a viewer or a calendar is showing). */
  present: (selector: string) => boolean;
  unsavedDialogOpen: boolean;
  closeUnsavedDialog: () => void;
  backupDialogOpen: boolean;
  closeBackupDialog: () => void;
  /** Sync conflicts wait for a decision (their dialog shows). */
  conflictsWaiting: boolean;
  clearConflicts: () => void;
  panelOpen: boolean;
  closePanels: () => void;
  /** Steps back in the navigation history. */
  pop: () => void;
}

export type BackStep =
  'visionneuse' | 'calendrier' | 'dialogue' | 'sauvegarde' | 'conflits' | 'panneau' | 'module' | 'historique';

/** True when nobody cancelled the event. */
function send(target: EventTarget, name: string): boolean {
  return target.dispatchEvent(new Event(name, { cancelable: true }));
}

/** Runs the chain; returns the step that acted. */
export function runBackChain(c: BackContext): BackStep {
  if (c.present('.talvek-doc-viewer-bg') && !send(c.target, BACK_VIEWER_EVENT)) return 'visionneuse';
  if (c.present('.talvek-cal-popover')) {
    send(c.target, BACK_CALENDAR_EVENT);
    return 'calendrier';
  }
  if (c.unsavedDialogOpen) {
    c.closeUnsavedDialog();
    return 'dialogue';
  }
  if (c.backupDialogOpen) {
    c.closeBackupDialog();
    return 'sauvegarde';
  }
  if (c.conflictsWaiting) {
    c.clearConflicts();
    return 'conflits';
  }
  if (c.panelOpen) {
    c.closePanels();
    return 'panneau';
  }
  if (!send(c.target, BACK_MODULE_EVENT)) return 'module';
  c.pop();
  return 'historique';
}
