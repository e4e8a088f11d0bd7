import type React from 'react';
import favicon from '../../assets/favicon.svg';

/** Root of the interface; start-up decides which face it shows. */
export function App(): React.JSX.Element {
  return (
    <div id="chargement" data-testid="chargement">
      <img src={favicon} alt="" />
      Chargement de TALVEK Ombrel Pro...
    </div>
  );
}
