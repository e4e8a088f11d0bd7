import type React from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import { Icon } from './icons/Icon';
import { useShell } from './shellContext';

interface ModuleSlotProps {
  module: ModuleDefinition;
}

/**
 * The place of a module's register inside the frame. It shows the module and its record count;
 * the register screen takes its place and reaches the frame through `useShell()` (see README).
 */
export function ModuleSlot({ module }: ModuleSlotProps): React.JSX.Element {
  const { counts } = useShell();
  return (
    <section className="talvek-carte" data-testid={`ecran-module-${module.id}`}>
      <h2 className="talvek-titre-ecran">
        <Icon name={module.icone} size={24} />
        {module.nom}
      </h2>
      <p data-testid="compte-fiches-module">
        {counts[module.id] ?? 0} fiche{(counts[module.id] ?? 0) > 1 ? 's' : ''} enregistrée
        {(counts[module.id] ?? 0) > 1 ? 's' : ''}
      </p>
    </section>
  );
}
