/**
 * The list side of the module screen: the register behind it, the criteria remembered per module,
 * and what they show (sorted and filtered records, key figures, the count line). A write announced
 * by the store moves only the records it touched; a channel that announces nothing (a secondary
 * device) is read again after each of the screen's own writes.
 */
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';
import { ALL_STATUSES, filterRecords, keyFigures, type KeyFigureValue, type ListCriteria } from './listView';
import type { RecordChannel } from './recordChannel';
import { Register } from './register';
import type { ModuleContext, ModuleContextMemory } from './screenContract';

export const READ_FAILED = 'Lecture des données locales impossible.';

export interface RegisterList {
  register: Register;
  /** The register's records once loaded, null while loading. */
  loaded: readonly StoredRecord[] | null;
  displayed: readonly StoredRecord[];
  tiles: KeyFigureValue[];
  criteria: ListCriteria;
  updateCriteria: (patch: Partial<ListCriteria>) => void;
  /** Shows the store's state after one of the screen's own writes. */
  afterWrite: () => Promise<void>;
}

export function useRegisterList(
  module: ModuleDefinition,
  channel: RecordChannel | undefined,
  devise: string,
  memory: ModuleContextMemory,
  remembered: ModuleContext | undefined,
  anchor: () => Pick<ModuleContext, 'scrollY' | 'premiereFiche'>,
  onFailure: (text: string) => void,
): RegisterList {
  const register = useMemo(
    () =>
      channel?.register?.(module) ??
      new Register(module, () => (channel ? channel.load(module) : Promise.resolve([]))),
    [channel, module],
  );
  const version = useSyncExternalStore(
    (listener) => register.subscribe(listener),
    () => register.version,
  );
  useEffect(() => {
    let live = true;
    register.ensure().catch(() => {
      if (live) onFailure(READ_FAILED);
    });
    return () => {
      live = false;
    };
    // The failure callback only shows a message; a new one must not read the store again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [register]);

  const [criteria, setCriteria] = useState<ListCriteria>(() => ({
    recherche: remembered?.recherche ?? '',
    filtreStatut: remembered?.filtreStatut ?? ALL_STATUSES,
    triColonne: remembered ? remembered.triColonne : module.triDefaut.colonne,
    triSens: remembered?.triSens ?? module.triDefaut.sens,
  }));
  const { recherche, filtreStatut, triColonne, triSens } = criteria;
  const sorted = useMemo(
    () => (register.loaded ? register.ordered({ triColonne, triSens }) : null),
    // `version` moves at every change of the register.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [register, version, triColonne, triSens],
  );
  const displayed = useMemo(
    () => (sorted ? filterRecords(sorted, { recherche, filtreStatut }) : []),
    [sorted, recherche, filtreStatut],
  );
  const tiles = useMemo(() => keyFigures(module, displayed, devise), [module, displayed, devise]);

  return {
    register,
    loaded: sorted ?? (register.failed ? [] : null),
    displayed,
    tiles,
    criteria,
    updateCriteria: (patch) => {
      const next = { ...criteria, ...patch };
      setCriteria(next);
      memory.write(module.id, { ...next, ...anchor() });
    },
    afterWrite: async () => {
      if (register.live) return;
      try {
        await register.reload();
      } catch {
        onFailure(READ_FAILED);
      }
    },
  };
}
