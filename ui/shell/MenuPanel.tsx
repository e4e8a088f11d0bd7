import type React from 'react';
import { Icon } from '../kit/icons/Icon';
import type { MenuAction, MenuSection } from './menus';
import { ReminderDot } from '../updates/ReminderDot';

interface MenuPanelProps {
  id: 'modules' | 'plus';
  title: string;
  sections: readonly MenuSection[];
  onAction: (action: MenuAction) => void;
  onClose: () => void;
  reminderDue?: boolean;
}

/** A floating menu panel ("Modules" or "Plus"); its two bar buttons both close it. */
export function MenuPanel({
  id,
  title,
  sections,
  onAction,
  onClose,
  reminderDue,
}: MenuPanelProps): React.JSX.Element {
  return (
    <>
      <div className="talvek-voile" aria-hidden="true" onClick={onClose} />
      <aside
        className={`talvek-panneau talvek-panneau-${id} talvek-no-print`}
        data-testid={`drawer-${id}`}
        aria-label={title}
      >
        <div className="talvek-panneau-barre" data-testid={`barre-drawer-${id}`}>
          <button
            type="button"
            className="talvek-bouton-barre"
            data-testid={`retour-drawer-${id}`}
            onClick={onClose}
          >
            <Icon name="chevron-gauche" size={18} />
            Retour
          </button>
          <strong>{title}</strong>
          <button
            type="button"
            className="talvek-bouton-barre"
            data-testid={`fermer-drawer-${id}`}
            onClick={onClose}
          >
            Fermer
            <Icon name="fermer" size={18} />
          </button>
        </div>
        <div className="talvek-panneau-contenu">
          {sections
            .filter((s) => s.items.length > 0)
            .map((section) => (
              <section key={section.title}>
                <h3>{section.title}</h3>
                {section.items.map((item) => (
                  <button
                    key={item.key}
                    type="button"
                    className="talvek-entree"
                    data-testid={item.testId}
                    onClick={() => onAction(item.action)}
                  >
                    <Icon name={item.icon} />
                    <span>{item.label}</span>
                    {item.reminder && reminderDue && <ReminderDot />}
                  </button>
                ))}
              </section>
            ))}
        </div>
      </aside>
    </>
  );
}
