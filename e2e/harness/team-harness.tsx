/**
 * Browser-side harness of the team screen with what other parts plug into it: a local-network
 * card, sync-package buttons, the server's address and the change callback. The owner account is
 * written first; `teamHarness.setAddress` changes the server address as a server start would.
 */
import type React from 'react';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { open } from '../../ui/core/store/database';
import { readAll } from '../../ui/core/store/records';
import { defaultStructure } from '../../ui/core/structure';
import { permissionsOf, type Compte } from '../../ui/shell/accounts';
import { layoutDefaults } from '../../ui/shell/preferences';
import { ShellContext, type ShellApi } from '../../ui/shell/shellContext';
import { TeamScreen, type TeamChange } from '../../ui/team/TeamScreen';
import { memoryOfContexts } from '../../ui/workspace/screenContract';
import '../../assets/styles/tokens.css';
import '../../assets/styles/frame.css';
import '../../assets/styles/screens.css';

const changes: TeamChange[] = [];
let setAddress: (address: string | undefined) => void = () => undefined;

function Frame({ api }: { api: ShellApi }): React.JSX.Element {
  const [address, setShownAddress] = useState<string | undefined>(undefined);
  setAddress = setShownAddress;
  return (
    <ShellContext.Provider value={api}>
      <TeamScreen
        lanCard={<div data-testid="carte-lan-essai">Carte réseau local</div>}
        syncActions={() => <button data-testid="sync-essai">Paquet sync</button>}
        lanAddress={address}
        onTeamChanged={(change) => changes.push(change)}
      />
    </ShellContext.Provider>
  );
}

void open().then(async (store) => {
  const owner: Compte = {
    id: 'proprietaire-essai',
    identifiant: 'Chef',
    nom_affiche: 'Chef',
    nom_complet: 'Chantal Ngoma',
    role: 'proprietaire',
    sel_hex: '00'.repeat(16),
    pin_hash_hex: '0'.repeat(64),
    actif: true,
    cree_le: new Date().toISOString(),
  };
  await new Promise<void>((resolve, reject) => {
    const tx = store.db.transaction('comptes', 'readwrite');
    tx.objectStore('comptes').put(owner);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  const noop = () => undefined;
  const api: ShellApi = {
    store,
    account: owner,
    permissions: permissionsOf('proprietaire'),
    secondary: false,
    structure: defaultStructure(),
    setStructure: noop,
    saveStructure: async () => '',
    counts: {},
    recount: noop,
    openScreen: noop,
    openModule: noop,
    goBack: noop,
    phone: false,
    theme: 'clair',
    toggleTheme: noop,
    formDisplay: layoutDefaults(false),
    setFormDisplay: noop,
    journalResult: '',
    setJournalResult: noop,
    setFormDirty: noop,
    setSubView: noop,
    moduleContexts: memoryOfContexts(),
    reloadAccounts: () => readAll<Compte>(store, 'comptes'),
    addConflicts: noop,
    openBackupDialog: noop,
    training: false,
    setTraining: noop,
    practise: noop,
    updateNotices: { reminderDue: false, clearReminder: noop, acknowledgeWelcome: noop },
  };
  const root = document.createElement('div');
  document.body.append(root);
  createRoot(root).render(<Frame api={api} />);
  Object.assign(globalThis, {
    teamHarness: {
      changes: () => [...changes],
      setAddress: (address: string | undefined) => setAddress(address),
    },
    teamHarnessReady: true,
  });
});
