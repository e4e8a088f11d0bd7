import type React from 'react';

/** Root of the interface; start-up decides which face it shows. */
export function App(): React.JSX.Element {
  return (
    <div id="chargement" data-testid="chargement">
      <img src="./favicon.svg" alt="" />
      Chargement de TALVEK Ombrel Pro...
    </div>
  );
}
