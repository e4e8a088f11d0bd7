import type React from 'react';

/** Stands for a screen that this version of the application does not offer yet. */
export function PendingScreen({ title }: { title: string }): React.JSX.Element {
  return (
    <section className="talvek-carte" data-testid="ecran-a-venir">
      <h2 className="talvek-titre-ecran">{title}</h2>
      <p>Cet écran sera disponible dans une prochaine version de l&apos;application.</p>
    </section>
  );
}
