import { describe, expect, it, vi } from 'vitest';
import { BACK_CALENDAR_EVENT, BACK_MODULE_EVENT, BACK_VIEWER_EVENT } from '../kit/backEvents';
import { runBackChain, type BackContext } from './backChain';

interface Setup {
  viewer?: 'cancels' | 'ignores';
  calendar?: boolean;
  dialog?: boolean;
  backup?: boolean;
  conflicts?: boolean;
  panel?: boolean;
  moduleCancels?: boolean;
}

function context(s: Setup) {
  const target = new EventTarget();
  const heard: string[] = [];
  for (const name of [BACK_VIEWER_EVENT, BACK_CALENDAR_EVENT, BACK_MODULE_EVENT]) {
    target.addEventListener(name, (e) => {
      heard.push(name);
      if (
        (name === BACK_VIEWER_EVENT && s.viewer === 'cancels') ||
        (name === BACK_MODULE_EVENT && s.moduleCancels)
      ) {
        e.preventDefault();
      }
    });
  }
  const c: BackContext = {
    target,
    present: (selector) =>
      selector === '.talvek-doc-viewer-bg'
        ? s.viewer !== undefined
        : selector === '.talvek-cal-popover' && !!s.calendar,
    unsavedDialogOpen: !!s.dialog,
    closeUnsavedDialog: vi.fn(),
    backupDialogOpen: !!s.backup,
    closeBackupDialog: vi.fn(),
    conflictsWaiting: !!s.conflicts,
    clearConflicts: vi.fn(),
    panelOpen: !!s.panel,
    closePanels: vi.fn(),
    pop: vi.fn(),
  };
  return { c, heard };
}

describe('back chain', () => {
  it.each<[string, Setup, string, string[]]>([
    ['a viewer that closes itself', { viewer: 'cancels', panel: true }, 'visionneuse', [BACK_VIEWER_EVENT]],
    ['a viewer that does not answer', { viewer: 'ignores', panel: true }, 'panneau', [BACK_VIEWER_EVENT]],
    ['an open calendar', { calendar: true, dialog: true }, 'calendrier', [BACK_CALENDAR_EVENT]],
    ['the unsaved-input dialog', { dialog: true, backup: true, panel: true }, 'dialogue', []],
    ['the backup dialog', { backup: true, conflicts: true, panel: true }, 'sauvegarde', []],
    ['waiting sync conflicts', { conflicts: true, panel: true, moduleCancels: true }, 'conflits', []],
    ['an open menu panel', { panel: true, moduleCancels: true }, 'panneau', []],
    ['a module form that closes', { moduleCancels: true }, 'module', [BACK_MODULE_EVENT]],
    ['nothing open', {}, 'historique', [BACK_MODULE_EVENT]],
  ])('with %s, acts at step %s', (_label, setup, step, events) => {
    const { c, heard } = context(setup);
    expect(runBackChain(c)).toBe(step);
    expect(heard).toEqual(events);
    expect(c.pop).toHaveBeenCalledTimes(step === 'historique' ? 1 : 0);
    expect(c.closeBackupDialog).toHaveBeenCalledTimes(step === 'sauvegarde' ? 1 : 0);
    expect(c.clearConflicts).toHaveBeenCalledTimes(step === 'conflits' ? 1 : 0);
  });
});
