import type React from 'react';

interface PinKeypadProps {
  /** Receives a digit, "effacer" or "ok". */
  onKey: (key: string) => void;
  okDisabled: boolean;
  /** Disables every key (a wait after wrong PINs). */
  disabled?: boolean;
}

const KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'effacer', '0', 'ok'];

/** The on-screen keypad of touch screens: three columns, clear and OK on the last row. */
export function PinKeypad({ onKey, okDisabled, disabled = false }: PinKeypadProps): React.JSX.Element {
  return (
    <div className="talvek-clavier" data-testid="clavier-pin-tactile">
      {KEYS.map((key) => (
        <button
          key={key}
          type="button"
          className={key === 'ok' ? 'talvek-touche talvek-primaire' : 'talvek-touche'}
          disabled={disabled || (key === 'ok' && okDisabled)}
          data-testid={`touche-pin-${key}`}
          onClick={() => onKey(key)}
        >
          {key === 'effacer' ? 'Effacer' : key === 'ok' ? 'OK' : key}
        </button>
      ))}
    </div>
  );
}
