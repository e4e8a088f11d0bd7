import type React from 'react';
import { useState } from 'react';
import { CATEGORIES, changeLogFor, type Categorie } from './changeLog';

type Filter = 'Tout' | Categorie;

const FILTERS: readonly Filter[] = ['Tout', ...CATEGORIES];

const BADGES: Readonly<Record<Categorie, string>> = {
  Nouveautés: 'vert',
  Améliorations: 'neutre',
  Corrections: 'orange',
};

function filterId(filter: Filter): string {
  return `filtre-maj-${filter
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()}`;
}

/** The built-in release notes, filtered by category, newest version first. */
export function ChangeLogCard({ running }: { running: string }): React.JSX.Element {
  const [filter, setFilter] = useState<Filter>('Tout');
  const versions = changeLogFor(running)
    .map((notes, index) => ({
      notes,
      index,
      items: notes.changements.filter((c) => filter === 'Tout' || c.categorie === filter),
    }))
    .filter((v) => v.items.length > 0);

  return (
    <div className="talvek-carte talvek-maj-journal">
      <h3>Journal des nouveautés (consultable sans Internet)</h3>
      <div className="talvek-onglets" role="tablist" aria-label="Filtrer le journal des modifications">
        {FILTERS.map((f) => (
          <button
            key={f}
            type="button"
            role="tab"
            aria-selected={filter === f}
            className={filter === f ? 'talvek-onglet actif' : 'talvek-onglet'}
            data-testid={filterId(f)}
            onClick={() => setFilter(f)}
          >
            {f}
          </button>
        ))}
      </div>
      {versions.map(({ notes, index, items }, position) => (
        <details key={`${filter}-${notes.version}`} open={position === 0} className="talvek-maj-version">
          <summary>
            <span>
              {`Version ${notes.version} — ${notes.date}`}
              {index === 0 && ' (Version actuelle)'}
            </span>
            <span className="talvek-badge">{`${items.length} point${items.length > 1 ? 's' : ''}`}</span>
          </summary>
          <p className="talvek-maj-resume">{notes.resume}</p>
          <ul>
            {items.map((item) => (
              <li key={item.texte}>
                <span className={`talvek-badge talvek-maj-${BADGES[item.categorie]}`}>{item.categorie}</span>
                <span>{item.texte}</span>
              </li>
            ))}
          </ul>
        </details>
      ))}
    </div>
  );
}
