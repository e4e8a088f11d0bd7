import type React from 'react';
import { useState } from 'react';
import { FIELD_TYPES } from '../core/catalogue/fieldTypes';
import type { FieldDefinition, WidthProfile } from '../core/catalogue/types';
import type { FieldPresentation } from '../core/labels';
import { displayValue, formatNumberInput, parseNumberInput } from '../core/values';
import type { PhoneWidth } from './formLayout';

/** Where a field sits in the form: its row and share on wide screens, its width on phones. */
export interface FieldLayoutAttributes {
  pourcentage: number;
  profil: WidthProfile;
  ligne: number;
  colonneMobile: PhoneWidth;
}

interface Props {
  field: FieldDefinition;
  presentation: FieldPresentation;
  valeur: unknown;
  erreur?: string;
  devise: string;
  disposition: FieldLayoutAttributes;
  onChange: (value: unknown) => void;
}

function isPhoneKey(cle: string): boolean {
  const key = cle.toLowerCase();
  return key.includes('telephone') || key.includes('tel') || key.includes('whatsapp');
}

function asText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

/** One input of the record form, chosen by the field's type, with its label, hint and error. */
export function FormField({
  field,
  presentation,
  valeur,
  erreur,
  devise,
  disposition,
  onChange,
}: Props): React.JSX.Element {
  // While a numeric input has the focus it shows exactly what was typed, so that a lone "-" or a
  // trailing comma survives until the next digit; the stored value is parsed on every keystroke.
  const [typed, setTyped] = useState<string | null>(null);
  const id = `f-${field.cle}`;
  const common = {
    id,
    'data-testid': `champ-${field.cle}`,
    'aria-invalid': erreur ? true : undefined,
    'aria-describedby': erreur ? `hint-${field.cle} erreur-${field.cle}` : `hint-${field.cle}`,
  };
  let input: React.JSX.Element;
  if (field.type === 'select' || field.type === 'statut') {
    input = (
      <select
        {...common}
        title={presentation.hint}
        value={asText(valeur)}
        onChange={(e) => onChange(e.target.value)}
      >
        <option value="">Sélectionner...</option>
        {(field.options ?? []).map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
      </select>
    );
  } else if (field.type === 'textarea') {
    input = (
      <textarea
        {...common}
        rows={3}
        placeholder={presentation.placeholder}
        value={asText(valeur)}
        onChange={(e) => onChange(e.target.value)}
      />
    );
  } else if (field.type === 'calcule') {
    input = <input {...common} className="ws-calcule" readOnly value={displayValue(field, valeur, devise)} />;
  } else {
    const numeric = FIELD_TYPES[field.type].numerique;
    const phone = isPhoneKey(field.cle);
    const inputMode = field.type === 'decimal' ? 'decimal' : numeric ? 'numeric' : phone ? 'tel' : undefined;
    input = (
      <input
        {...common}
        type={phone ? 'tel' : 'text'}
        inputMode={inputMode}
        className={field.auto ? 'ws-prerempli' : undefined}
        placeholder={presentation.placeholder}
        value={numeric ? (typed ?? formatNumberInput(valeur, field.type, false)) : asText(valeur)}
        onFocus={() => numeric && setTyped(formatNumberInput(valeur, field.type, true))}
        onBlur={() => setTyped(null)}
        onChange={(e) => {
          if (!numeric) return onChange(e.target.value);
          setTyped(e.target.value);
          onChange(parseNumberInput(e.target.value, field.type === 'decimal'));
        }}
      />
    );
  }
  return (
    <div
      className={`ws-champ ws-largeur-${disposition.colonneMobile}${disposition.profil === 'compact' ? ' ws-champ-compact' : ''}`}
      style={{ ['--ws-pct' as string]: `${disposition.pourcentage}%` }}
      data-profil={disposition.profil}
      data-pourcentage={disposition.pourcentage}
      data-ligne={disposition.ligne}
      data-colonne-mobile={disposition.colonneMobile}
    >
      <label htmlFor={id} title={presentation.tooltip}>
        {presentation.label}
        {field.obligatoire ? ' *' : ''}
        <span className="ws-aide" title={presentation.hint} aria-hidden="true">
          ?
        </span>
      </label>
      {input}
      <div className="ws-hint" id={`hint-${field.cle}`} data-testid={`hint-${field.cle}`}>
        {presentation.hint}
      </div>
      {erreur && (
        <div className="ws-erreur" id={`erreur-${field.cle}`}>
          {erreur}
        </div>
      )}
    </div>
  );
}
