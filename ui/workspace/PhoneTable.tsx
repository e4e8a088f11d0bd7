import type React from 'react';
import type { FieldDefinition } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';
import { formatMoney } from '../core/values';
import { listCellText } from './cellText';
import { columnTotals, phoneAlign, shortHeader, summaryColumns } from './phoneList';
import { firstColumnOrId, recordDisplayKey } from './recordKeys';
import { StatusBadge } from './StatusBadge';
import { useWindowRows } from './useWindowRows';
import { openOnEnter, SpacerRow, type ListTableProps } from './ListTableParts';

interface Props extends ListTableProps {
  onActions: (record: StoredRecord) => void;
}

/** The phone list: three summary columns, a row menu and the totals of the amount columns. */
export function PhoneTable(props: Props): React.JSX.Element {
  const { module, rows } = props;
  const keys = summaryColumns(module);
  const fields = keys.map((cle) => module.champs.find((f) => f.cle === cle) as FieldDefinition);
  const totals = columnTotals(module, keys, rows);
  const { bodyRef, items, paddingTop, paddingBottom, measure } = useWindowRows(rows.length, 49);

  return (
    <table className="ws-table ws-table-mobile" data-testid={`liste-${module.id}`}>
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
          {fields.map((field) => (
            <th
              key={field.cle}
              style={{ textAlign: phoneAlign(field) }}
              title={field.libelle}
              aria-sort={
                props.triColonne === field.cle
                  ? props.triSens === 'asc'
                    ? 'ascending'
                    : 'descending'
                  : 'none'
              }
              onClick={() => props.onTrier(field.cle)}
            >
              <button type="button" className="ws-tri">
                {shortHeader(field)}
                {props.triColonne === field.cle ? (props.triSens === 'asc' ? ' ▲' : ' ▼') : ''}
              </button>
            </th>
          ))}
          <th className="ws-col-actions">⋮</th>
        </tr>
      </thead>
      <tbody ref={bodyRef}>
        <SpacerRow height={paddingTop} columns={fields.length + 2} />
        {items.map((item) => {
          const record = rows[item.index] as StoredRecord;
          const id = String(record.id);
          const key = recordDisplayKey(module, record);
          return (
            <tr
              key={id}
              data-index={item.index}
              ref={measure}
              data-id={id}
              tabIndex={0}
              aria-label={`Ouvrir ${key}`}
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
                const value = record[field.cle];
                return (
                  <td
                    key={field.cle}
                    style={{ textAlign: phoneAlign(field) }}
                    className="ws-cellule-ouvrable"
                    onClick={() => props.onOuvrir(record)}
                  >
                    {field.type === 'statut' &&
                    value !== undefined &&
                    value !== null &&
                    String(value) !== '' ? (
                      <StatusBadge statut={String(value)} court />
                    ) : (
                      listCellText(field, value, props.devise, true)
                    )}
                    {col === 0 && record.est_exemple === true && (
                      <span className="ws-tag-ex" title="Exemple pré-rempli">
                        EX
                      </span>
                    )}
                  </td>
                );
              })}
              <td className="ws-col-actions">
                <button
                  type="button"
                  className="ws-btn ws-btn-petit"
                  data-testid={`btn-actions-ligne-${module.id}`}
                  aria-label={`Actions pour ${key}`}
                  onClick={() => props.onActions(record)}
                >
                  ⋮
                </button>
              </td>
            </tr>
          );
        })}
        <SpacerRow height={paddingBottom} columns={fields.length + 2} />
      </tbody>
      {rows.length > 0 && totals.some((t) => t !== null) && (
        <tfoot>
          <tr data-testid={`ligne-totaux-${module.id}`} className="ws-totaux">
            <td />
            {totals.map((total, i) => (
              <td key={keys[i]} style={{ textAlign: i === 0 ? 'left' : 'right' }}>
                {i === 0 ? `Total (${rows.length})` : total === null ? '' : formatMoney(total, props.devise)}
              </td>
            ))}
            <td />
          </tr>
        </tfoot>
      )}
    </table>
  );
}
