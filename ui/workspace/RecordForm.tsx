import type React from 'react';
import { useEffect, useMemo, useRef } from 'react';
import { computeFields } from '../core/catalogue/automatic';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import { fieldPresentations } from '../core/labels';
import { isPhoneWidth } from '../core/screenSize';
import { DateEntry } from './DateEntry';
import { phoneLayout, wideLayout } from './formLayout';
import { FormField, type FieldLayoutAttributes } from './FormField';
import type { FormErrors } from './formValues';
import '../kit/kit.css';

/** Window classes of the form: wide from 768 px, phone below 640 px, one column in between. */
export type FormWidth = 'large' | 'moyen' | 'mobile';

export function formWidthOf(width: number): FormWidth {
  if (width >= 768) return 'large';
  return isPhoneWidth(width) ? 'mobile' : 'moyen';
}

interface Props {
  module: ModuleDefinition;
  valeurs: RecordValues;
  erreurs: FormErrors;
  nouveau: boolean;
  devise: string;
  largeur: FormWidth;
  proposerFormation: boolean;
  enregistrement: boolean;
  /** Counts the save attempts: after one that found errors, the focus goes to the first of them. */
  tentative?: number;
  onChange: (cle: string, value: unknown) => void;
  onEnregistrer: () => void;
  onEntrainer: () => void;
}

/** The record form generated from the module's fields, laid out to the window's width. */
export function RecordForm(props: Props): React.JSX.Element {
  const { module, devise } = props;
  const presentations = useMemo(() => fieldPresentations(module.champs, devise), [module, devise]);
  const placed = useMemo(() => wideLayout(module.champs), [module]);
  const phone = useMemo(() => phoneLayout(module.champs, presentations), [module, presentations]);
  const shown = computeFields(module, props.valeurs);
  const formRef = useRef<HTMLFormElement>(null);
  const handled = useRef(props.tentative ?? 0);
  const errorKeys = module.champs.map((f) => f.cle).filter((cle) => props.erreurs[cle]);
  const firstError = errorKeys[0];
  useEffect(() => {
    const attempt = props.tentative ?? 0;
    if (attempt === handled.current) return;
    handled.current = attempt;
    if (!firstError) return;
    const input = formRef.current?.querySelector<HTMLElement>(
      `#${CSS.escape(firstError)}, #f-${CSS.escape(firstError)}`,
    );
    input?.focus();
  }, [props.tentative, firstError]);

  const rows: (typeof module.champs)[number][][] = [];
  module.champs.forEach((field, i) => {
    const line = props.largeur === 'large' ? (placed[i]?.ligne ?? i) : 0;
    (rows[line] ??= []).push(field);
  });

  const layoutOf = (cle: string, i: number): FieldLayoutAttributes => {
    const p = placed[i];
    return {
      pourcentage: props.largeur === 'large' ? (p?.pourcentage ?? 100) : 100,
      profil: p?.profil ?? 'genereux',
      ligne: p?.ligne ?? i,
      colonneMobile: props.largeur === 'mobile' ? (phone[cle] ?? 'pleine') : 'pleine',
    };
  };

  return (
    <form
      ref={formRef}
      className={`ws-form ws-form-${props.largeur}`}
      aria-labelledby="titre-formulaire-fiche"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        props.onEnregistrer();
      }}
    >
      <h2 className="ws-form-titre" id="titre-formulaire-fiche">
        {props.nouveau ? 'Enregistrer' : 'Modifier'} — {module.objetCentral}
      </h2>
      <p className="talvek-lecteur-seul" role="alert" data-testid="annonce-erreurs-formulaire">
        {errorKeys.length > 0 ? `Enregistrement impossible : ${errorKeys.length} champ(s) à corriger.` : ''}
      </p>
      {props.proposerFormation && (
        <button type="button" className="ws-btn" onClick={props.onEntrainer}>
          S'entraîner sur ce formulaire
        </button>
      )}
      {rows.map((fields, line) => (
        <div className="ws-form-ligne" key={line}>
          {fields.map((field) => {
            const i = module.champs.indexOf(field);
            const presentation = presentations[field.cle];
            if (!presentation) return null;
            const disposition = layoutOf(field.cle, i);
            if (field.type === 'date') {
              return (
                <DateEntry
                  key={field.cle}
                  cle={field.cle}
                  libelle={presentation.labelComplet}
                  labelCourt={presentation.label}
                  infobulle={presentation.tooltip}
                  valeur={String(shown[field.cle] ?? '')}
                  obligatoire={field.obligatoire === true}
                  erreurExterne={props.erreurs[field.cle]}
                  disposition={disposition}
                  onChange={(text) => props.onChange(field.cle, text)}
                />
              );
            }
            return (
              <FormField
                key={field.cle}
                field={field}
                presentation={presentation}
                valeur={shown[field.cle]}
                erreur={props.erreurs[field.cle]}
                devise={devise}
                disposition={disposition}
                onChange={(value) => props.onChange(field.cle, value)}
              />
            );
          })}
        </div>
      ))}
      <div className="ws-form-actions">
        <button
          type="submit"
          className="ws-btn ws-btn-principal"
          data-testid="bouton-enregistrer"
          disabled={props.enregistrement}
        >
          {props.nouveau ? 'Enregistrer' : 'Mettre à jour'}
        </button>
      </div>
    </form>
  );
}
