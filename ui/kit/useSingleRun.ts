import { useCallback, useRef, useState } from 'react';

export interface SingleRun<K extends string> {
  /** The key of the action running, for the button that shows it; undefined when none runs. */
  busy: K | undefined;
  /** Whether an action runs now, read at once (the `busy` state follows at the next render). */
  isRunning: () => boolean;
  /** Runs the task unless another runs: a press meanwhile is ignored. */
  run: (key: K, task: () => Promise<void> | void) => Promise<void>;
}

/**
 * One action at a time: a press while another action runs is ignored (a double click on "Créer"
 * must not create twice, nor a second click print twice), and the busy mark is cleared whatever
 * the outcome.
 */
export function useSingleRun<K extends string = string>(): SingleRun<K> {
  const running = useRef(false);
  const [busy, setBusy] = useState<K>();
  const isRunning = useCallback(() => running.current, []);
  const run = useCallback(async (key: K, task: () => Promise<void> | void) => {
    if (running.current) return;
    running.current = true;
    setBusy(key);
    try {
      await task();
    } finally {
      running.current = false;
      setBusy(undefined);
    }
  }, []);
  return { busy, isRunning, run };
}
