import type React from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';
import type { SortDirection } from './listView';

/** What both list tables (wide and phone) receive from the module list. */
export interface ListTableProps {
  module: ModuleDefinition;
  rows: readonly StoredRecord[];
  devise: string;
  selection: ReadonlySet<string>;
  toutCoche: boolean;
  onCocher: (id: string) => void;
  onToutCocher: () => void;
  triColonne: string | null;
  triSens: SortDirection;
  onTrier: (cle: string) => void;
  onOuvrir: (record: StoredRecord) => void;
}

/** Stands for the rows scrolled out of view, so the table keeps its full height. */
export function SpacerRow({
  height,
  columns,
}: {
  height: number;
  columns: number;
}): React.JSX.Element | null {
  if (height <= 0) return null;
  return (
    <tr aria-hidden="true" className="ws-spacer">
      <td colSpan={columns} style={{ height }} />
    </tr>
  );
}

/** Enter on a focused row (not on one of its controls) opens the record, as a click on "Ouvrir" does. */
export function openOnEnter(event: React.KeyboardEvent<HTMLElement>, open: () => void): void {
  if (event.key !== 'Enter' || event.target !== event.currentTarget) return;
  event.preventDefault();
  open();
}
