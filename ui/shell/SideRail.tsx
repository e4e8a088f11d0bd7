import type React from 'react';
import { Icon } from '../kit/icons/Icon';
import { railItems, type MenuAction, type MenuContext } from './menus';
import type { NavState } from './navigation';
import { ReminderDot } from '../updates/ReminderDot';

interface SideRailProps {
  context: MenuContext;
  nav: NavState;
  folded: boolean;
  onAction: (action: MenuAction) => void;
}

function isActive(action: MenuAction, nav: NavState): boolean {
  if (action.kind === 'module') return nav.ecran === 'module' && nav.moduleId === action.id;
  return action.kind === 'screen' && action.ecran === nav.ecran;
}

/** The side rail of tablets (narrow, short labels) and desktops (wide, foldable). */
export function SideRail({ context, nav, folded, onAction }: SideRailProps): React.JSX.Element {
  return (
    <nav
      className={`talvek-rail talvek-no-print${folded ? ' replie' : ''}`}
      aria-label="Navigation principale"
    >
      {railItems(context).map((item) => (
        <button
          key={item.key}
          type="button"
          className={isActive(item.action, nav) ? 'talvek-rail-entree actif' : 'talvek-rail-entree'}
          data-testid={item.testId}
          title={item.label}
          onClick={() => onAction(item.action)}
        >
          <Icon name={item.icon} />
          <span className="talvek-rail-long">{item.label}</span>
          <span className="talvek-rail-court">{item.shortLabel}</span>
          {item.reminder && context.reminderDue && <ReminderDot />}
        </button>
      ))}
    </nav>
  );
}
