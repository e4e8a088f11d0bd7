import type React from 'react';
import { ICON_PATHS } from './iconPaths';

interface IconProps {
  name: string;
  size?: number;
  className?: string;
}

/** One icon of the shell's set, drawn in the current text colour; unknown names draw a document. */
export function Icon({ name, size = 20, className }: IconProps): React.JSX.Element {
  const paths = ICON_PATHS[name] ?? ICON_PATHS.document ?? [];
  return (
    <svg
      className={className ? `talvek-icone ${className}` : 'talvek-icone'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {paths.map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
