/**
 * The shell's back event on the module screen: it closes the topmost overlay, then the sub-view;
 * on a bare list the event is left to the shell.
 */
import { BACK_MODULE_EVENT, useBackEvent } from '../kit/backEvents';

/** `closeTopmost` closes one layer and answers true, or answers false when there is none. */
export function useBackProtocol(closeTopmost: () => boolean): void {
  useBackEvent(BACK_MODULE_EVENT, closeTopmost);
}
