/**
 * Browser-side harness of the module workspace: mounts ModuleScreen in a minimal frame over the
 * real store, as the shell will, and exposes a few store helpers on globalThis for tests and the
 * bench. The address chooses the module, the role and the training mode
 * (?module=module5&role=lecteur&formation=1).
 */
import type React from 'react';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { CATALOGUE } from '../../ui/core/catalogue/catalogue';
import type { RecordValues } from '../../ui/core/catalogue/types';
import { open, type LocalStore } from '../../ui/core/store/database';
import { loadExamples } from '../../ui/core/store/examples';
import { readJournal } from '../../ui/core/store/journal';
import { putRaw, readAll } from '../../ui/core/store/records';
import { ModuleScreen } from '../../ui/workspace/ModuleScreen';
import type {
  ModuleView,
  WorkspaceDocumentRequest,
  WorkspaceRights,
} from '../../ui/workspace/screenContract';

const RIGHTS: Record<string, WorkspaceRights> = {
  proprietaire: { peutEcrire: true, peutSupprimer: true },
  gestionnaire: { peutEcrire: true, peutSupprimer: true },
  operateur: { peutEcrire: true, peutSupprimer: false },
};

const params = new URLSearchParams(location.search);
const role = params.get('role') ?? 'proprietaire';
const training = params.get('formation') === '1';

function projectRecord(i: number): RecordValues {
  const day = String((i % 28) + 1).padStart(2, '0');
  const month = String((i % 12) + 1).padStart(2, '0');
  return {
    id: `p-${i}`,
    code_projet: `PRO-2026-${String(i).padStart(5, '0')}`,
    date_demarrage: `${day}/${month}/20${20 + (i % 10)}`,
    intitule_projet: `Projet communautaire n° ${i} : eau potable et assainissement`,
    nom_bailleur: i % 3 === 0 ? 'Église Solidaire' : 'Fondation Eau Vive',
    domaine_action: 'Eau potable & Assainissement',
    zone_intervention: i % 7 === 0 ? 'Thiès, Sénégal' : 'Ngabé, Ignié',
    beneficiaires_cibles: 100 + (i % 900),
    enveloppe_accordee: 1_000_000 + i,
    statut: i % 2 ? 'En exécution' : 'Tranche 1 reçue',
    observations: 'Rapport trimestriel ; visite de suivi prévue.',
    op_uuid: `op-p-${i}`,
    version_enregistrement: 1,
    cree_le: '2026-11-20T09:15:42.518Z',
    modifie_le: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
    est_exemple: false,
    est_formation: false,
  };
}

let opened: Promise<LocalStore> | undefined;
const store = () => (opened ??= open());

const harness = {
  async loadExamples() {
    return loadExamples(await store(), 'proprietaire');
  },
  async readAll(table: string) {
    return readAll(await store(), table);
  },
  async journalActions() {
    return (await readJournal(await store())).map((e) => e.action);
  },
  /** Writes `count` project records straight into the store, in transactions of 10 000. */
  async fillProjects(count: number) {
    const s = await store();
    for (let start = 0; start < count; start += 10_000) {
      const batch = Array.from({ length: Math.min(10_000, count - start) }, (_, k) =>
        projectRecord(start + k),
      );
      // Through the store's raw write, which keeps the register's digest and counts: a register
      // screen the first page opened may already have built them.
      await putRaw(s, 'projets_conventions_ong', batch);
    }
  },
  back() {
    const event = new Event('talvek-back-module', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  },
};

export type WorkspaceHarness = typeof harness;

function Frame({ localStore }: { localStore: LocalStore }): React.JSX.Element {
  const [moduleId, setModuleId] = useState(params.get('module') ?? 'module1');
  const [vue, setVue] = useState<{ vue: ModuleView; titre: string }>({ vue: 'liste', titre: '' });
  const [dirty, setDirty] = useState(false);
  const [document, setDocument] = useState<WorkspaceDocumentRequest | null>(null);
  return (
    <>
      <nav className="harness-nav">
        {CATALOGUE.map((m) => (
          <button key={m.id} type="button" data-testid={`nav-${m.id}`} onClick={() => setModuleId(m.id)}>
            {m.nomCourt}
          </button>
        ))}
        <span data-testid="titre-vue">{vue.titre}</span>
        <span data-testid="etat-saisie">{dirty ? 'modifié' : ''}</span>
        <span data-testid="dernier-document">
          {document
            ? `${document.action} ${document.genre} ${document.titre} (${document.enregistrements.length})`
            : ''}
        </span>
      </nav>
      <main className="harness-main">
        <ModuleScreen
          moduleId={moduleId}
          store={localStore}
          utilisateur={role}
          droits={RIGHTS[role] ?? { peutEcrire: false, peutSupprimer: false }}
          devise="FCFA"
          modeFormation={training}
          formationDisponible
          onVueChange={(v, titre) => setVue({ vue: v, titre })}
          onDirtyChange={setDirty}
          onOpenDocument={setDocument}
        />
      </main>
    </>
  );
}

const style = document.createElement('style');
style.textContent =
  'body{margin:0;font-family:Roboto,system-ui,sans-serif;background:#f6f7f9}' +
  '.harness-nav{display:flex;gap:6px;padding:6px 12px;font-size:11px;color:#5a6070;flex-wrap:wrap}' +
  '.harness-main{max-width:1440px;margin:0 auto;padding:16px}@media(max-width:639px){.harness-main{padding:12px}}';
document.head.append(style);
const root = document.createElement('div');
document.body.append(root);

void store().then((localStore) => {
  (globalThis as unknown as { workspaceHarness: WorkspaceHarness }).workspaceHarness = harness;
  createRoot(root).render(<Frame localStore={localStore} />);
  (globalThis as Record<string, unknown>).workspaceHarnessReady = true;
});
