import type React from 'react';
import { pinDigits } from '../core/accounts';

type InputAttributes = Omit<React.InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'type' | 'inputMode'>;

interface PinFieldProps extends InputAttributes {
  /** The field's visible label. */
  label: string;
  labelClassName?: string;
  /** Receives what the field keeps of a typed text: its digits, six at most. */
  onDigits: (digits: string) => void;
  /** Masks the digits (a PIN); an invitation code shows them. */
  secret?: boolean;
  testId: string;
}

/** A six-digit field (PIN or invitation code) with its label: numeric keyboard, digits only. */
export function PinField({
  label,
  labelClassName,
  onDigits,
  secret = true,
  testId,
  ...input
}: PinFieldProps): React.JSX.Element {
  return (
    <label className="talvek-champ">
      <span className={labelClassName}>{label}</span>
      <input
        data-testid={testId}
        type={secret ? 'password' : undefined}
        inputMode="numeric"
        {...input}
        onChange={(e) => onDigits(pinDigits(e.target.value))}
      />
    </label>
  );
}
