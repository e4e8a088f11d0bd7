import { useCallback, useRef, useState } from 'react';

/**
 * One team action at a time: a press while another action runs is ignored (a double click on
 * "Créer" must not create twice), and the busy mark is cleared whatever the outcome.
 */
export function useSingleRun(): {
  busy: string | undefined;
  run: (key: string, task: () => Promise<void>) => Promise<void>;
} {
  const running = useRef(false);
  const [busy, setBusy] = useState<string>();
  const run = useCallback(async (key: string, task: () => Promise<void>) => {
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
  return { busy, run };
}
