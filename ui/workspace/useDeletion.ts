/**
 * Deleting from the module screen: the confirmation asked first, then one deletion through the
 * channel. A second click on the confirmation while the first deletion runs deletes nothing more.
 */
import { useRef, useState } from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import type { RecordChannel } from './recordChannel';
import type { WorkspaceRights } from './screenContract';

export interface PendingDelete {
  ids: string[];
  label: string;
}

const NOT_ALLOWED = "Votre rôle ne permet pas la suppression d'enregistrements.";

export function useDeletion(options: {
  module: ModuleDefinition;
  channel: RecordChannel | undefined;
  droits: WorkspaceRights;
  say: (text: string) => void;
  /** Called with the identifiers that are gone, before the message is shown. */
  onDeleted: (gone: ReadonlySet<string>) => Promise<void>;
}) {
  const { module, channel, droits, say } = options;
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const deleting = useRef(false);

  const askDelete = (ids: string[], label: string) => {
    if (!droits.peutSupprimer) return say(NOT_ALLOWED);
    deleting.current = false;
    setPendingDelete({ ids, label });
  };

  const confirmDelete = async () => {
    if (!pendingDelete || !channel || deleting.current) return;
    if (!droits.peutSupprimer) return say(NOT_ALLOWED);
    deleting.current = true;
    const outcome = await channel.remove(module.table, pendingDelete.ids);
    setPendingDelete(null);
    const gone = new Set(outcome.supprimes);
    await options.onDeleted(gone);
    say(
      outcome.ok
        ? `${gone.size} élément(s) supprimé(s) définitivement.`
        : outcome.message || "Suppression refusée par l'appareil maître.",
    );
  };

  return { pendingDelete, setPendingDelete, askDelete, confirmDelete };
}
