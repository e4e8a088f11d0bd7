/** What the package preview shows: the origin of the package, its totals and the large deletions. */
import type { SyncPreviewRow } from '../core/store/syncPackage';

export type PreviewCount = 'ajoutes' | 'remplaces' | 'supprimes' | 'conflits';

/** The count columns, in the order of the team message after an import. */
export const PREVIEW_COLUMNS: readonly { key: PreviewCount; label: string }[] = [
  { key: 'ajoutes', label: 'Ajoutées' },
  { key: 'remplaces', label: 'Mises à jour' },
  { key: 'supprimes', label: 'Supprimées' },
  { key: 'conflits', label: 'Conflits' },
];

/**
 * The warning of a package that would delete more than a tenth of a module's records: a sign of a
 * package from the wrong installation, or of a register emptied by mistake on the other side.
 */
export function deletionWarning(row: SyncPreviewRow): string | undefined {
  if (row.supprimes * 10 <= row.fiches) return undefined;
  return `Attention : ce paquet supprimerait ${row.supprimes} fiche(s) sur ${row.fiches} de ce module.`;
}

export function previewTotals(rows: readonly SyncPreviewRow[]): Record<PreviewCount, number> {
  const totals = { ajoutes: 0, remplaces: 0, supprimes: 0, conflits: 0 };
  for (const row of rows) for (const { key } of PREVIEW_COLUMNS) totals[key] += row[key];
  return totals;
}

/** Longest sender name shown: the member comes from outside and is only informative. */
const SENDER_MAX = 40;

/**
 * "Paquet de « sender », généré le dd/mm/yyyy hh:mm." from the package's informative members,
 * leaving out what is missing or unreadable; undefined when neither can be shown.
 */
export function packageOrigin(parsed: unknown): string | undefined {
  if (typeof parsed !== 'object' || parsed === null) return undefined;
  const { appareil_emetteur: sender, genere_le: made } = parsed as Record<string, unknown>;
  const parts: string[] = [];
  if (typeof sender === 'string' && sender.trim() !== '') {
    const name = sender.trim();
    parts.push(`de « ${name.length > SENDER_MAX ? `${name.slice(0, SENDER_MAX)}…` : name} »`);
  }
  const when = typeof made === 'string' ? new Date(made) : undefined;
  if (when && !Number.isNaN(when.getTime())) {
    const date = when.toLocaleDateString('fr-FR');
    const time = when.toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit' });
    parts.push(`généré le ${date} à ${time}`);
  }
  return parts.length > 0 ? `Paquet ${parts.join(', ')}.` : undefined;
}
