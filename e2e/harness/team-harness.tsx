/**
 * Browser-side harness of the team screen with what other parts plug into it: a local-network
 * card, sync-package buttons, the server's address and the change callback. The owner account is
 * written first; `teamHarness.setAddress` changes the server address as a server start would.
 *
 * With `?hote` in the address the screen is mounted as the shell mounts it (`TeamSlot`, the real
 * network card and control) over a stand-in for the host's bridge: `teamHarness.commands` lists
 * the commands asked, `announce` sets the answer to `adresse_serveur_wifi` (null: the command
 * fails), and a server start waits for `releaseStart` when `holdStart` was called.
 */
import type React from 'react';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { open } from '../../ui/core/store/database';
import { putRaw, readAll } from '../../ui/core/store/records';
import { defaultStructure } from '../../ui/core/structure';
import { permissionsOf, type Compte } from '../../ui/core/accounts';
import { layoutDefaults } from '../../ui/shell/preferences';
import { ShellContext, type ShellApi } from '../../ui/shell/shellContext';
import { TeamSlot } from '../../ui/shell/TeamSlot';
import { defaultStatus } from '../../ui/lan/hostLan';
import { useMainLan } from '../../ui/lan/useLan';
import { TeamScreen, type TeamChange } from '../../ui/team/TeamScreen';
import { memoryOfContexts } from '../../ui/workspace/screenContract';
import '../../assets/styles/tokens.css';
import '../../assets/styles/frame.css';
import '../../assets/styles/screens.css';

const changes: TeamChange[] = [];
let setAddress: (address: string | undefined) => void = () => undefined;

const hostMode = new URLSearchParams(location.search).has('hote');
const commands: string[] = [];
let announced: unknown = { ip: '192.168.1.20', port: 47820, url_base: 'http://192.168.1.20:47820' };
let held: Promise<void> | undefined;
let release: () => void = () => undefined;
// The port was taken meanwhile: the running server's address differs from the announced one.
const STARTED = {
  actif: true,
  ip: '192.168.1.20',
  port: 47821,
  url_base: 'http://192.168.1.20:47821',
  sessions: [],
  revision: 1,
};

/** What the host answers, as its bridge delivers it: a JSON text inside the reply's JSON. */
async function hostAnswer(command: string): Promise<string> {
  const text = (value: unknown) => JSON.stringify(JSON.stringify(value));
  switch (command) {
    case 'adresse_serveur_wifi':
      if (announced === null) throw new Error("L'adresse Wi-Fi de cet ordinateur est introuvable.");
      return text(announced);
    case 'demarrer_serveur_wifi':
      await held;
      return text(STARTED);
    case 'etat_serveur_wifi':
      return text(defaultStatus());
    case 'maj_snapshot_wifi':
      return text({ ok: true, revision: 2 });
    case 'tirer_mutations_wifi':
      return text({});
    default:
      return 'null';
  }
}

if (hostMode) {
  Object.assign(globalThis, {
    webkit: {
      messageHandlers: {
        talvek: {
          postMessage: (raw: string) => {
            const { commande } = JSON.parse(raw) as { commande: string };
            commands.push(commande);
            return hostAnswer(commande);
          },
        },
      },
    },
  });
}

function Frame({ api }: { api: ShellApi }): React.JSX.Element {
  const [address, setShownAddress] = useState<string | undefined>(undefined);
  setAddress = setShownAddress;
  return (
    <ShellContext.Provider value={api}>
      <TeamScreen
        shell={api}
        lanCard={<div data-testid="carte-lan-essai">Carte réseau local</div>}
        syncActions={() => <button data-testid="sync-essai">Paquet sync</button>}
        lanAddress={address}
        onTeamChanged={(change) => changes.push(change)}
      />
    </ShellContext.Provider>
  );
}

const noop = () => undefined;

/** The screen as the shell mounts it, with the main device's sharing control. */
function HostFrame({ api }: { api: ShellApi }): React.JSX.Element {
  const lan = useMainLan({
    store: api.store,
    enabled: true,
    initial: defaultStatus(),
    fallback: () => ({ structure: api.structure, invitations: [] }),
    user: () => api.account.identifiant,
    onAccounts: noop,
    onInvitations: noop,
    recount: noop,
  });
  const offer = lan.control && lan.status ? { control: lan.control, status: lan.status } : undefined;
  return (
    <ShellContext.Provider value={{ ...api, lan: offer }}>
      <TeamSlot />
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
  createRoot(root).render(hostMode ? <HostFrame api={api} /> : <Frame api={api} />);
  Object.assign(globalThis, {
    teamHarness: {
      changes: () => [...changes],
      setAddress: (address: string | undefined) => setAddress(address),
      /** Writes accounts as another part of the application would (the network's pull). */
      putAccounts: (records: Record<string, unknown>[]) => putRaw(store, 'comptes', records),
      commands: () => [...commands],
      announce: (answer: unknown) => {
        announced = answer;
      },
      holdStart: () => {
        held = new Promise((resolve) => {
          release = resolve;
        });
      },
      releaseStart: () => release(),
    },
    teamHarnessReady: true,
  });
});
