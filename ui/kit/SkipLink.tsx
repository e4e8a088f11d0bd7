import type React from 'react';
import { focusHeading, screenHeading } from './focus';
import './kit.css';

/** "Aller au contenu": the first Tab stop of a page; it takes the focus past the menus to the screen's heading. */
export function SkipLink({ target }: { target: string }): React.JSX.Element {
  return (
    <a
      href={`#${target}`}
      className="talvek-lien-evitement talvek-no-print"
      data-testid="lien-aller-au-contenu"
      onClick={(event) => {
        const main = document.getElementById(target);
        if (!main) return;
        event.preventDefault();
        if (!focusHeading(screenHeading(main))) {
          main.focus();
        }
      }}
    >
      Aller au contenu
    </a>
  );
}
