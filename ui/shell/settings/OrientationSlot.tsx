import type React from 'react';

/**
 * Place of the default-orientation card of the settings screen. The orientation pickers are the
 * document layout preferences' own; they report each change through `onMessage`.
 */
export function OrientationSlot({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  void onMessage;
  return (
    <section className="talvek-carte" data-testid="bloc-orientation-parametres">
      <h2>Orientation par défaut des impressions et exports PDF</h2>
      <p>
        Choisissez l&apos;orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et
        fichiers PDF. Vous pouvez aussi la modifier à tout moment juste avant d&apos;imprimer ou
        d&apos;exporter.
      </p>
    </section>
  );
}
