/**
 * The list side of the module screen: the register behind it, the criteria remembered per module,
 * and what they show (sorted and filtered records, key figures, the count line). A write announced
 * by the store moves only the records it touched; a channel that announces nothing (a secondary
 * device) is read again after each of the screen's own writes.
 */
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';
import {
  ALL_STATUSES,
  figureTexts,
  keyFigures,
  isWholeList,
  type KeyFigureValue,
  type ListCriteria,
} from './listView';
import type { RecordChannel } from './recordChannel';
import { Register } from './register';
import type { ModuleContext, ModuleContextMemory } from './screenContract';

const shownTiles = new WeakMap<readonly StoredRecord[], { devise: string; tiles: KeyFigureValue[] }>();

/** Key figures of a shown list, computed once per list: coming back to a register reuses them. */
function tilesOf(
  module: ModuleDefinition,
  displayed: readonly StoredRecord[],
  devise: string,
): KeyFigureValue[] {
  const kept = shownTiles.get(displayed);
  if (kept && kept.devise === devise) return kept.tiles;
  const tiles = keyFigures(module, displayed, devise);
  shownTiles.set(displayed, { devise, tiles });
  return tiles;
}

export const READ_FAILED = 'Lecture des données locales impossible.';

export interface RegisterList {
  register: Register;
  /**
   * The register's records once loaded, null while loading; while loading, the first screen when
   * it was read ahead (then `complete` is false).
   */
  loaded: readonly StoredRecord[] | null;
  /** The whole register is loaded: the list, its count and its figures are complete. */
  complete: boolean;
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
  const subscribe = useCallback((listener: () => void) => register.subscribe(listener), [register]);
  const version = useSyncExternalStore(subscribe, () => register.version);
  const [criteria, setCriteria] = useState<ListCriteria>(() => ({
    recherche: remembered?.recherche ?? '',
    filtreStatut: remembered?.filtreStatut ?? ALL_STATUSES,
    triColonne: remembered ? remembered.triColonne : module.triDefaut.colonne,
    triSens: remembered?.triSens ?? module.triDefaut.sens,
  }));
  useEffect(() => {
    let live = true;
    // The criteria the screen opens with: its first screen is read ahead when their order allows.
    register.ensure(criteria).catch(() => {
      if (live) onFailure(READ_FAILED);
    });
    return () => {
      live = false;
    };
    // The failure callback only shows a message, and the criteria only matter for the first read:
    // neither must read the store again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [register]);

  const { recherche, filtreStatut, triColonne, triSens } = criteria;
  const { sorted, displayed } = useMemo(
    () => {
      if (register.loaded)
        return {
          sorted: register.ordered({ triColonne, triSens }),
          displayed: register.shownFor({ recherche, filtreStatut, triColonne, triSens }),
        };
      const preview = register.preview({ recherche, filtreStatut, triColonne, triSens });
      return preview && preview.length > 0
        ? { sorted: preview, displayed: preview }
        : { sorted: null, displayed: [] };
    },
    // `version` moves at every change of the register.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [register, version, recherche, filtreStatut, triColonne, triSens],
  );
  const complete = register.loaded;
  const tiles = useMemo(() => {
    // Figures over part of the register would be wrong: they wait for all of it.
    if (!complete) return module.indicateurs.map((figure) => ({ libelle: figure.libelle, valeur: '…' }));
    // The whole register's figures are kept from each write; a search or filter computes its own.
    const whole = isWholeList({ recherche, filtreStatut }) ? register.wholeFigures() : null;
    return whole ? figureTexts(module, whole, devise) : tilesOf(module, displayed, devise);
    // `version` moves at every change of the register, and with it the kept figures.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [module, register, version, displayed, devise, complete, recherche, filtreStatut]);

  return {
    register,
    loaded: sorted ?? (register.failed ? [] : null),
    complete: complete || register.failed,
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
