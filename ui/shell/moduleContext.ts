/**
 * What a module's register last showed (search, filter, sort, scroll), kept per module for the
 * page's life so that coming back to a register finds it as it was left. Reads and writes copy.
 */

export interface ModuleContext {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: 'asc' | 'desc';
  scrollY: number;
}

export interface ModuleContextMemory {
  read: (moduleId: string) => ModuleContext | undefined;
  write: (moduleId: string, context: ModuleContext) => void;
}

/** An empty memory. */
export function moduleContextMemory(): ModuleContextMemory {
  const kept = new Map<string, ModuleContext>();
  return {
    read: (moduleId) => {
      const context = kept.get(moduleId);
      return context ? { ...context } : undefined;
    },
    write: (moduleId, context) => void kept.set(moduleId, { ...context }),
  };
}
