import type React from 'react';
import type { FieldDefinition } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';
import type { AlignTarget } from './AlignmentToolbar';
import { listCellText } from './cellText';
import {
  DENSITY_PADDING_CSS,
  HEADER_ROW,
  cellKey,
  resolveCell,
  type AlignmentProfile,
} from '../documents/alignmentProfiles';
import { firstColumnOrId } from './recordKeys';
import { StatusBadge } from './StatusBadge';
import { useWindowRows } from './useWindowRows';
import { openOnEnter, SpacerRow, type ListTableProps } from './ListTableParts';

interface Props extends ListTableProps {
  profil: AlignmentProfile;
  modeAlignement: boolean;
  cible: AlignTarget | null;
  /** Selects a cell for the alignment editor; `activer` also switches the editor on. */
  onCibler: (cible: AlignTarget, activer: boolean) => void;
  peutEcrire: boolean;
  onModifier: (record: StoredRecord) => void;
}

function cellStyle(profil: AlignmentProfile, rowId: string, field: FieldDefinition) {
  const style = resolveCell(profil, rowId, field);
  return {
    style,
    css: { textAlign: style.h, verticalAlign: style.v, padding: DENSITY_PADDING_CSS[style.pad] } as const,
  };
}

/** The full list table: check boxes, the module's six columns and the row actions. */
export function WideTable(props: Props): React.JSX.Element {
  const { module, rows, profil, cible } = props;
  const fields = module.colonnes.map(
    (cle) =>
      module.champs.find((f) => f.cle === cle) ?? ({ cle, libelle: cle, type: 'texte' } as FieldDefinition),
  );
  const { bodyRef, items, paddingTop, paddingBottom, measure } = useWindowRows(rows.length, 45);
  const isTarget = (rowId: string, cle: string) =>
    cible !== null && cible.rowId === rowId && cible.cle === cle;
  const tableClass = `ws-table${props.modeAlignement ? ' mode-alignement' : ''}`;

  return (
    <table
      className={tableClass}
      data-testid={`liste-${module.id}`}
      style={{ ['--ws-cell-padding' as string]: DENSITY_PADDING_CSS[profil.densiteGlobale] }}
    >
      <thead>
        <tr>
          <th className="ws-col-check">
            <input
              type="checkbox"
              aria-label="Tout sélectionner"
              checked={props.toutCoche}
              onChange={props.onToutCocher}
            />
          </th>
          {fields.map((field) => {
            const { style, css } = cellStyle(profil, HEADER_ROW, field);
            const sorted = props.triColonne === field.cle;
            const target: AlignTarget = {
              rowId: HEADER_ROW,
              cle: field.cle,
              enTete: true,
              libelle: field.libelle,
              position: 0,
            };
            return (
              <th
                key={field.cle}
                style={css}
                data-cell-key={cellKey(HEADER_ROW, field.cle)}
                data-align-h={style.h}
                data-align-v={style.v}
                data-align-pad={style.pad}
                className={isTarget(HEADER_ROW, field.cle) ? 'cell-align-active' : undefined}
                title={
                  props.modeAlignement
                    ? 'Cliquer pour aligner cette colonne'
                    : 'Cliquer pour trier (double-clic pour aligner)'
                }
                aria-sort={sorted ? (props.triSens === 'asc' ? 'ascending' : 'descending') : 'none'}
                onClick={() =>
                  props.modeAlignement ? props.onCibler(target, false) : props.onTrier(field.cle)
                }
                onDoubleClick={() => props.onCibler(target, true)}
              >
                {/* The heading's click (sort, or align) is reached from the keyboard through this button. */}
                <button type="button" className="ws-tri">
                  {field.libelle}
                  {sorted ? (props.triSens === 'asc' ? ' [A-Z]' : ' [Z-A]') : ''}
                </button>
              </th>
            );
          })}
          <th className="ws-col-actions">Actions</th>
        </tr>
      </thead>
      <tbody ref={bodyRef}>
        <SpacerRow height={paddingTop} columns={fields.length + 2} />
        {items.map((item) => {
          const record = rows[item.index] as StoredRecord;
          const id = String(record.id);
          return (
            <tr
              key={id}
              data-index={item.index}
              ref={measure}
              data-id={id}
              className={props.selection.has(id) ? 'ws-ligne-choisie' : undefined}
              tabIndex={0}
              aria-label={`Ouvrir ${firstColumnOrId(module, record)}`}
              onKeyDown={(e) => openOnEnter(e, () => props.onOuvrir(record))}
            >
              <td className="ws-col-check">
                <input
                  type="checkbox"
                  aria-label={`Sélectionner ${firstColumnOrId(module, record)}`}
                  checked={props.selection.has(id)}
                  onChange={() => props.onCocher(id)}
                />
              </td>
              {fields.map((field, col) => {
                const { style, css } = cellStyle(profil, id, field);
                const value = record[field.cle];
                const target: AlignTarget = {
                  rowId: id,
                  cle: field.cle,
                  enTete: false,
                  libelle: field.libelle,
                  position: item.index + 1,
                };
                return (
                  <td
                    key={field.cle}
                    style={css}
                    data-cell-key={cellKey(id, field.cle)}
                    data-align-h={style.h}
                    data-align-v={style.v}
                    data-align-pad={style.pad}
                    className={isTarget(id, field.cle) ? 'cell-align-active' : undefined}
                    onClick={props.modeAlignement ? () => props.onCibler(target, false) : undefined}
                    onDoubleClick={() => props.onCibler(target, true)}
                  >
                    {col === 0 && record.est_exemple === true && (
                      <span className="ws-badge ws-badge-exemple">EXEMPLE</span>
                    )}
                    {field.type === 'statut' &&
                    value !== undefined &&
                    value !== null &&
                    String(value) !== '' ? (
                      <StatusBadge statut={String(value)} />
                    ) : (
                      listCellText(field, value, props.devise)
                    )}
                  </td>
                );
              })}
              <td className="ws-col-actions">
                <button type="button" className="ws-btn ws-btn-petit" onClick={() => props.onOuvrir(record)}>
                  Ouvrir
                </button>
                {props.peutEcrire && (
                  <button
                    type="button"
                    className="ws-btn ws-btn-petit"
                    aria-label="Modifier"
                    title="Modifier"
                    onClick={() => props.onModifier(record)}
                  >
                    ✎
                  </button>
                )}
              </td>
            </tr>
          );
        })}
        <SpacerRow height={paddingBottom} columns={fields.length + 2} />
      </tbody>
    </table>
  );
}
