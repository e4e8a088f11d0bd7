/** Colour and short label of a status badge, derived from the status text alone. */
import { foldAccents } from '../core/values';

export type BadgeColour = 'green' | 'orange' | 'red' | 'gray' | 'neutral';

const COLOUR_RULES: ReadonlyArray<readonly [BadgeColour, readonly string[]]> = [
  ['green', ['pay', 'valid', 'term', 'actif', 'service', 'confirm', 'conform', 'vers']],
  [
    'orange',
    [
      'attent',
      'cours',
      'bas',
      'planif',
      'garage',
      'répar',
      'repar',
      'partiel',
      'acquis',
      'déclar',
      'declar',
      'suivi',
    ],
  ],
  ['red', ['annul', 'rejet', 'retard', 'suspend', 'impay']],
  ['gray', ['archiv', 'clos', 'clôtur']],
];

/**
 * Badge colour: first rule whose word part the lower-case status contains. "Impayé" contains
 * "pay" and would otherwise turn green, so unpaid statuses are recognised first.
 */
export function badgeColour(status: string): BadgeColour {
  const text = status.toLowerCase();
  if (text.includes('impay')) return 'red';
  for (const [colour, parts] of COLOUR_RULES) if (parts.some((part) => text.includes(part))) return colour;
  return 'neutral';
}

const SHORT_RULES: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['Conforme', ['conforme', 'en règle']],
  ['Acquisition', ['acquisition']],
  ['Partiel', ['partiel']],
  ['Réparation', ['réparation', 'garage', 'immobilis', 'maintenance']],
  ['Déclaré', ['déclaré', 'signalé']],
  ['Versée', ['versée', 'contribution vers']],
  ['Versé', ['versé', 'encaissé', 'soldé']],
  ['Clos', ['clos', 'clôturé', 'archivé', 'résolu', 'terminé']],
  ['Actif', ['en service', 'actif', 'active', 'exploitation']],
  ['En attente', ['attente', 'à valider', 'à prévoir']],
  ['En cours', ['en cours', 'suivi']],
  ['Retard', ['retard', 'impayé', 'arriéré', 'échu']],
  ['Annulé', ['annulé', 'rejeté', 'suspendu', 'résilié']],
  ['Payé', ['payé', 'réglé']],
  ['Validé', ['validé', 'confirmé', 'approuvé']],
];

function withoutAccents(text: string): string {
  return foldAccents(text).toLowerCase();
}

/** The status as the narrow phone column shows it. */
export function shortStatus(status: string): string {
  const text = withoutAccents(status);
  for (const [label, parts] of SHORT_RULES) {
    if (parts.some((part) => text.includes(withoutAccents(part)))) return label;
  }
  if (status.length <= 12) return status;
  const first = status.split(/[\s\-/]+/).find((w) => w !== '') ?? '';
  return first.length >= 4 && first.length <= 12 ? first : status;
}
