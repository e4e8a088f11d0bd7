/**
 * The alignment editor of the list table: the module's profile, the on/off mode, the scope and the
 * selected cell. Every edit is saved at once and the saved (sanitised) profile is what the table
 * and later documents use.
 */
import { useState } from 'react';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { AlignScope, AlignTarget } from './AlignmentToolbar';
import {
  HEADER_ROW,
  loadProfile,
  resetProfile,
  saveProfile,
  setCellStyle,
  setColumnStyle,
  setDensity,
  type AlignmentProfile,
  type CellStyle,
} from '../documents/alignmentProfiles';
import type { ListAlignment } from './ModuleList';

export function useAlignment(module: ModuleDefinition, displayed: readonly RecordValues[]): ListAlignment {
  const [profil, setProfil] = useState<AlignmentProfile>(() => loadProfile(module.id));
  const [actif, setActif] = useState(false);
  const [portee, setPortee] = useState<AlignScope>('cellule');
  const [cible, setCible] = useState<AlignTarget | null>(null);

  const apply = (style: CellStyle) => {
    if (!cible) return;
    const next =
      portee === 'colonne'
        ? setColumnStyle(profil, cible.cle, style)
        : setCellStyle(profil, cible.enTete ? HEADER_ROW : cible.rowId, cible.cle, style);
    setProfil(saveProfile(module.id, next));
  };

  return {
    actif,
    profil,
    portee,
    cible,
    onBasculer: () => {
      const next = !actif;
      setActif(next);
      const first = displayed[0];
      const column = module.colonnes[0];
      if (next && !cible && first && column) {
        const libelle = module.champs.find((f) => f.cle === column)?.libelle ?? column;
        setCible({ rowId: String(first.id), cle: column, enTete: false, libelle, position: 1 });
        setPortee('cellule');
      }
    },
    onCibler: (target, activer) => {
      // A click on the selected cell lets it go: without a selection the margins apply to the
      // whole table, which is otherwise out of reach once the mode has selected a first cell.
      const same =
        cible !== null &&
        cible.rowId === target.rowId &&
        cible.cle === target.cle &&
        cible.enTete === target.enTete;
      if (same && actif && !activer) {
        setCible(null);
        return;
      }
      setCible(target);
      setPortee(target.enTete ? 'colonne' : 'cellule');
      if (activer) setActif(true);
    },
    onPortee: setPortee,
    onHorizontal: (h) => apply({ h }),
    onVertical: (v) => apply({ v }),
    onMarges: (pad) => {
      if (cible) apply({ pad });
      else setProfil(saveProfile(module.id, setDensity(profil, pad)));
    },
    onReinitialiser: () => setProfil(resetProfile(module.id)),
  };
}
