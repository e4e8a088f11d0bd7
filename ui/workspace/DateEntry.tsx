import type React from 'react';
import { useEffect, useRef, useState } from 'react';
import { checkDateWhileTyping, dateSegment, isoToFrench, maskDate, parseDate, today } from '../core/dates';
import { FIRST_YEAR, LAST_YEAR, MONTHS, WEEKDAYS, clampYear, frenchDate, monthCells } from './calendarMonth';
import { BACK_CALENDAR_EVENT } from '../kit/backEvents';
import { Icon } from '../kit/icons/Icon';
import type { FieldLayoutAttributes } from './FormField';

interface Props {
  cle: string;
  libelle: string;
  labelCourt: string;
  infobulle?: string;
  valeur: string;
  obligatoire: boolean;
  erreurExterne?: string;
  disposition: FieldLayoutAttributes;
  onChange: (texte: string) => void;
}

const REQUIRED = 'La date est obligatoire (format JJ/MM/AAAA).';
const DOUBLE_TOUCH_MS = 320;

function shownMonthOf(value: string): { annee: number; mois: number } {
  const parsed = parseDate(value);
  const date = parsed.ok ? new Date(`${parsed.iso}T00:00:00`) : new Date();
  return { annee: clampYear(date.getFullYear()), mois: date.getMonth() };
}

/** Masked DD/MM/YYYY input with live checks, plus a calendar and the system's date picker. */
export function DateEntry(props: Props): React.JSX.Element {
  const { cle, valeur } = props;
  const [erreur, setErreur] = useState<string | null>(null);
  const [ouvert, setOuvert] = useState(false);
  const [affiche, setAffiche] = useState(() => shownMonthOf(valeur));
  const rootRef = useRef<HTMLDivElement | null>(null);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const systemRef = useRef<HTMLInputElement | null>(null);
  const calendarButton = useRef<HTMLButtonElement | null>(null);
  const popoverRef = useRef<HTMLDivElement | null>(null);
  const lastTouch = useRef(0);

  useEffect(() => {
    if (!ouvert) return;
    const close = () => setOuvert(false);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      setOuvert(false);
      calendarButton.current?.focus();
    };
    const onPress = (e: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) setOuvert(false);
    };
    window.addEventListener(BACK_CALENDAR_EVENT, close);
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onPress);
    return () => {
      window.removeEventListener(BACK_CALENDAR_EVENT, close);
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('mousedown', onPress);
    };
  }, [ouvert]);

  // Closed from the keyboard (Escape, a day, "Fermer"), the calendar gives the focus back to its button.
  const closeToButton = () => {
    setOuvert(false);
    calendarButton.current?.focus();
  };

  // Opened, the calendar puts the focus on the chosen day, else on the first day of the month.
  useEffect(() => {
    if (!ouvert) return;
    const days = popoverRef.current?.querySelectorAll<HTMLElement>('.ws-cal-jour');
    const chosen = popoverRef.current?.querySelector<HTMLElement>('.ws-cal-jour-choisi');
    (chosen ?? days?.[0])?.focus();
  }, [ouvert]);

  /** Arrows move between the days (left, right: one day; up, down: one week). */
  const moveBetweenDays = (event: React.KeyboardEvent<HTMLDivElement>) => {
    const steps: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    const step = steps[event.key];
    if (step === undefined) return;
    const days = [...event.currentTarget.querySelectorAll<HTMLElement>('.ws-cal-jour')];
    const at = days.indexOf(document.activeElement as HTMLElement);
    if (at < 0) return;
    event.preventDefault();
    days[Math.min(days.length - 1, Math.max(0, at + step))]?.focus();
  };

  const checked = (text: string) => {
    const parsed = parseDate(text);
    setErreur(parsed.ok ? null : parsed.message);
    if (systemRef.current && parsed.ok) systemRef.current.value = parsed.iso;
  };

  const type = (raw: string) => {
    const masked = maskDate(raw);
    props.onChange(masked);
    const check = checkDateWhileTyping(masked, props.obligatoire);
    setErreur(check.ok ? null : check.message);
  };

  const leave = () => {
    if (valeur.trim() === '') setErreur(props.obligatoire ? REQUIRED : null);
    else checked(valeur);
  };

  const selectSegment = () => {
    const input = inputRef.current;
    if (!input) return;
    const { debut, fin } = dateSegment(input.selectionStart ?? 0);
    input.setSelectionRange(debut, Math.min(fin, input.value.length));
  };

  const toggle = () => {
    const parsed = parseDate(valeur);
    if (parsed.ok && systemRef.current) systemRef.current.value = parsed.iso;
    setAffiche(shownMonthOf(valeur));
    setOuvert((o) => !o);
  };

  const pick = (text: string) => {
    props.onChange(text);
    checked(text);
    closeToButton();
  };

  const openSystemPicker = () => {
    const input = systemRef.current as (HTMLInputElement & { showPicker?: () => void }) | null;
    if (!input) return;
    try {
      if (typeof input.showPicker === 'function') input.showPicker();
      else input.click();
    } catch {
      input.click();
    }
  };

  const error = erreur ?? props.erreurExterne ?? null;
  const { annee, mois } = affiche;
  const years = Array.from({ length: LAST_YEAR - FIRST_YEAR + 1 }, (_, i) => FIRST_YEAR + i);
  const attrs = props.disposition;

  return (
    <div
      ref={rootRef}
      className={`ws-champ ws-date ws-largeur-${attrs.colonneMobile}`}
      style={{ ['--ws-pct' as string]: `${attrs.pourcentage}%` }}
      data-profil={attrs.profil}
      data-pourcentage={attrs.pourcentage}
      data-ligne={attrs.ligne}
      data-colonne-mobile={attrs.colonneMobile}
    >
      <label htmlFor={cle} title={props.infobulle}>
        {props.labelCourt}
        {props.obligatoire ? ' *' : ''}
      </label>
      <div className="ws-date-ligne">
        <input
          ref={inputRef}
          id={cle}
          data-testid={`champ-${cle}`}
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? `erreur-date-${cle}` : undefined}
          value={valeur}
          onChange={(e) => type(e.target.value)}
          onBlur={leave}
          onDoubleClick={selectSegment}
          onTouchEnd={() => {
            const now = Date.now();
            if (now - lastTouch.current <= DOUBLE_TOUCH_MS) setTimeout(selectSegment, 0);
            lastTouch.current = now;
          }}
        />
        <button
          ref={calendarButton}
          type="button"
          className="ws-btn ws-btn-cal"
          data-testid={`calendrier-${cle}`}
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${props.libelle}`}
          onClick={toggle}
        >
          <Icon name="calendrier" size={18} />
        </button>
        <input
          ref={systemRef}
          type="date"
          data-testid={`datepicker-${cle}`}
          className="ws-date-systeme"
          tabIndex={-1}
          aria-hidden="true"
          onChange={(e) => {
            if (!e.target.value) return;
            const text = isoToFrench(e.target.value);
            props.onChange(text);
            checked(text);
            setOuvert(false);
          }}
        />
      </div>
      {ouvert && (
        <div
          ref={popoverRef}
          className="talvek-cal-popover ws-cal"
          role="dialog"
          aria-label={`Calendrier ${props.libelle}`}
          data-testid={`calendrier-popover-${cle}`}
        >
          <div className="ws-cal-tete">
            <button
              type="button"
              className="ws-btn ws-btn-petit"
              data-testid={`cal-decennie-moins-${cle}`}
              title="Reculer de 10 ans"
              onClick={() => setAffiche({ annee: Math.max(FIRST_YEAR, annee - 10), mois })}
            >
              -10a
            </button>
            <select
              aria-label="Mois"
              data-testid={`cal-mois-${cle}`}
              value={mois}
              onChange={(e) => setAffiche({ annee, mois: Number(e.target.value) })}
            >
              {MONTHS.map((name, i) => (
                <option key={name} value={i}>
                  {name}
                </option>
              ))}
            </select>
            <select
              aria-label="Année"
              data-testid={`cal-annee-${cle}`}
              value={annee}
              onChange={(e) => setAffiche({ annee: Number(e.target.value), mois })}
            >
              {years.map((y) => (
                <option key={y} value={y}>
                  {y}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="ws-btn ws-btn-petit"
              data-testid={`cal-decennie-plus-${cle}`}
              title="Avancer de 10 ans"
              onClick={() => setAffiche({ annee: Math.min(LAST_YEAR, annee + 10), mois })}
            >
              +10a
            </button>
          </div>
          <div className="ws-cal-grille" onKeyDown={moveBetweenDays}>
            {WEEKDAYS.map((d) => (
              <span key={d} className="ws-cal-jour-nom">
                {d}
              </span>
            ))}
            {monthCells(annee, mois).map((day, i) => {
              if (day === null) return <span key={`vide-${i}`} />;
              const text = frenchDate(annee, mois, day);
              return (
                <button
                  key={text}
                  type="button"
                  className={text === valeur ? 'ws-cal-jour ws-cal-jour-choisi' : 'ws-cal-jour'}
                  aria-pressed={text === valeur}
                  onClick={() => pick(text)}
                >
                  {day}
                </button>
              );
            })}
          </div>
          <div className="ws-cal-pied">
            <button
              type="button"
              className="ws-btn ws-btn-petit"
              onClick={() => {
                props.onChange(today());
                setErreur(null);
                closeToButton();
              }}
            >
              Aujourd'hui
            </button>
            <button
              type="button"
              className="ws-btn ws-btn-petit"
              title="Sélecteur système"
              onClick={openSystemPicker}
            >
              Système
            </button>
            <button type="button" className="ws-btn ws-btn-petit" onClick={closeToButton}>
              Fermer
            </button>
          </div>
        </div>
      )}
      <div
        className="ws-erreur"
        id={`erreur-date-${cle}`}
        data-testid={`erreur-date-${cle}`}
        role={error ? 'alert' : undefined}
      >
        {error ?? ''}
      </div>
    </div>
  );
}
