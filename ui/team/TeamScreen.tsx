import type React from 'react';
import { useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { invitationMessage, joinLink, newInvitation, type Invitation } from '../core/invitations';
import { hashSecret, randomHex } from '../core/secrets';
import {
  addInvitation,
  createCollaborator,
  IDENTIFIER_TAKEN,
  setCollaboratorActive,
  validateInvitationCode,
} from '../core/store/team';
import type { LocalStore } from '../core/store/database';
import { phonePrefixOf, type Structure } from '../core/structure';
import { shareOnWhatsapp } from '../documents/whatsapp';
import type { Compte, Permissions } from '../core/accounts';
import type { DocumentHandler, ShellDocumentRequest } from '../documents/documentRequests';
import { Icon } from '../kit/icons/Icon';
import { PinField } from '../kit/PinField';
import { AccountsTable } from './AccountsTable';
import { CollaboratorForm } from './CollaboratorForm';
import { InvitationBlock } from './InvitationBlock';
import {
  clearedForm,
  collaboratorAccount,
  emptyForm,
  formRefusal,
  identifierTaken,
  type TeamForm,
} from './teamForm';
import { useSingleRun } from '../kit/useSingleRun';
import { useTeamAccounts } from './useTeamAccounts';
import './team.css';

/** What changed on the team screen, for whoever mirrors the team elsewhere (the local network). */
export type TeamChange = 'compte' | 'invitation' | 'acces';

/** Local sharing as the invitations see it, in the main device's window. */
export interface TeamSharing {
  /** The server runs. */
  running: boolean;
  /** The address the server would announce if started now; undefined when the host cannot tell. */
  announcedAddress: () => Promise<string | undefined>;
  /** Starts sharing as the network card's switch does; answers the message to show. */
  start: () => Promise<{ ok: boolean; message: string } | undefined>;
}

/** What the team screen takes from the shell that mounts it. */
export interface TeamShellOffer {
  store: LocalStore;
  account: Compte;
  permissions: Permissions;
  secondary: boolean;
  structure: Structure;
  documents?: DocumentHandler;
  /** Reads the accounts from the store into the shell (lock screen, rights, documents). */
  reloadAccounts: () => Promise<Compte[]>;
}

interface TeamScreenProps {
  shell: TeamShellOffer;
  /** The local-network card, shown first. */
  lanCard?: React.ReactNode;
  /** The sync-package buttons, shown under the accounts; they report on the team's message line. */
  syncActions?: (onMessage: (message: string) => void) => React.ReactNode;
  /** Base address of the local network server while it runs; join links are made on it. */
  lanAddress?: string;
  /** Called after each stored change of accounts or invitations. */
  onTeamChanged?: (change: TeamChange) => void;
  /** Given on the main device's window: links made while sharing is off use the announced address. */
  sharing?: TeamSharing;
}

const LINK_COPIED = "Lien d'invitation exact copié dans le presse-papiers.";
const MESSAGE_COPIED = "Message d'invitation copié dans le presse-papiers.";

function copyText(text: string): void {
  // Without a clipboard the message still shows: the link is on screen to copy by hand.
  navigator.clipboard?.writeText(text).catch(() => undefined);
}

/** The owner's team screen: collaborators, their invitations and the team accesses statement. */
export function TeamScreen({
  shell,
  lanCard,
  syncActions,
  lanAddress,
  onTeamChanged,
  sharing,
}: TeamScreenProps): React.JSX.Element {
  const { store, account, permissions, secondary, structure, documents, reloadAccounts } = shell;
  const [form, setForm] = useState<TeamForm>(() => emptyForm(phonePrefixOf(structure)));
  const [shown, setShown] = useState<Invitation>();
  const [code, setCode] = useState('');
  const [message, setMessage] = useState('');
  const [seenAddress, setSeenAddress] = useState(lanAddress);
  const { busy, run } = useSingleRun();
  const utilisateur = account.identifiant || 'proprietaire';
  const allowed = permissions.peutGererEquipe && !secondary;
  const { accounts, refresh } = useTeamAccounts(store, reloadAccounts, allowed, setMessage);

  // When the server starts while an invitation is shown, its link moves to the server's address.
  if (lanAddress !== seenAddress) {
    setSeenAddress(lanAddress);
    if (lanAddress && shown) setShown({ ...shown, lien_local: joinLink(lanAddress, shown.code) });
  }

  if (!allowed) {
    return (
      <section className="talvek-carte" data-testid="ecran-equipe-refuse">
        <p className="talvek-error">Cet écran est réservé au Propriétaire de l&apos;appareil maître.</p>
      </section>
    );
  }

  // A phone cannot open the window's own origin: while sharing is off, links go to the address the
  // server will announce, and the page's origin is left for a browser preview.
  const baseAddress = async (): Promise<string> =>
    lanAddress || (await sharing?.announcedAddress()) || window.location.origin;

  const create = () =>
    run('creer', async () => {
      const refusal = formRefusal(form);
      if (refusal) return setMessage(refusal);
      if (identifierTaken(accounts, form.identifiant)) return setMessage(IDENTIFIER_TAKEN);
      try {
        const sel = randomHex(16);
        const [pinHash, passwordHash, base] = await Promise.all([
          hashSecret(form.pin, sel),
          hashSecret(form.motDePasse, sel),
          baseAddress(),
        ]);
        const created = collaboratorAccount(form, {
          id: store.newId(),
          sel_hex: sel,
          pin_hash_hex: pinHash,
          mot_de_passe_hash_hex: passwordHash,
          cree_le: store.now().toISOString(),
        });
        const invitation = newInvitation(created, base, store.now());
        const outcome = await createCollaborator(store, { ...created }, invitation, utilisateur);
        if (!outcome.ok) return setMessage(outcome.message);
        setShown(invitation);
        setForm(clearedForm(form));
        await refresh();
        onTeamChanged?.('compte');
        setMessage(
          `Collaborateur créé (premier accès protégé). Invitation ${invitation.code} valable 15 minutes prête.`,
        );
      } catch (error) {
        console.error('Création du collaborateur impossible :', error);
        setMessage("Le collaborateur n'a pas pu être enregistré sur cet appareil. Rien n'a été modifié.");
      }
    });

  const reinvite = (target: Compte) =>
    run('inviter', async () => {
      try {
        const invitation = newInvitation(target, await baseAddress(), store.now());
        await addInvitation(store, invitation);
        setShown(invitation);
        onTeamChanged?.('invitation');
        setMessage(
          `Nouvelle invitation 15 minutes générée pour ${target.nom_complet} : code ${invitation.code}.`,
        );
      } catch (error) {
        console.error('Invitation impossible :', error);
        setMessage("L'invitation n'a pas pu être enregistrée sur cet appareil.");
      }
    });

  const toggle = (target: Compte) =>
    run('acces', async () => {
      const revoke = target.actif === true;
      try {
        const outcome = await setCollaboratorActive(store, target.id, !revoke, utilisateur);
        if (!outcome.ok) return setMessage(outcome.message);
        await refresh();
        onTeamChanged?.('acces');
        setMessage(
          revoke
            ? `Accès de ${target.identifiant} révoqué immédiatement.`
            : `Compte ${target.identifiant} réactivé.`,
        );
      } catch (error) {
        console.error("Changement d'accès impossible :", error);
        setMessage(`L'accès de ${target.identifiant} n'a pas pu être modifié sur cet appareil.`);
      }
    });

  const startSharing = () =>
    run('partage', async () => {
      try {
        const said = await sharing?.start();
        if (said) setMessage(said.message);
      } catch (error) {
        console.error('Partage impossible :', error);
        setMessage("Le partage Wi-Fi local n'a pas pu être activé sur cet appareil.");
      }
    });

  const verify = () =>
    run('verifier', async () => {
      try {
        const outcome = await validateInvitationCode(store, code);
        if (!outcome.ok) return setMessage(outcome.message);
        setCode('');
        const { invitation } = outcome;
        setMessage(
          `Invitation ${invitation.code} vérifiée et validée pour ${invitation.nom_complet} (${invitation.identifiant}). Ce collaborateur peut se connecter.`,
        );
      } catch (error) {
        console.error('Vérification impossible :', error);
        setMessage("Le code n'a pas pu être vérifié sur cet appareil.");
      }
    });

  const statement: ShellDocumentRequest = {
    genre: 'equipe',
    nomBaseFichier: `Equipe-WiFi-${APPLICATION.codeCourt.toLowerCase()}`,
    orientation: 'portrait',
    ...(lanAddress ? { adresseServeur: lanAddress } : {}),
  };
  const shownMessage = shown ? invitationMessage(APPLICATION.nom, shown, form.wifi, account.nom_complet) : '';

  return (
    <section className="talvek-equipe" data-testid="ecran-equipe">
      {lanCard}
      <div className="talvek-carte talvek-equipe-etat">
        <h2 className="talvek-une-ligne">Accès de l&apos;équipe</h2>
        <p className="talvek-sous-titre">
          État A4 des comptes : identifiants, rôles, premier accès et statut de chaque collaborateur.
        </p>
        <div className="talvek-actions">
          <button
            type="button"
            className="talvek-bouton"
            data-testid="btn-pdf-equipe"
            disabled={!documents}
            onClick={() => documents?.preview(statement)}
          >
            <Icon name="document" size={18} />
            Aperçu &amp; PDF A4
          </button>
          <button
            type="button"
            className="talvek-bouton"
            data-testid="btn-imprimer-equipe"
            disabled={!documents}
            onClick={() => documents?.print(statement)}
          >
            <Icon name="imprimer" size={18} />
            Imprimer
          </button>
        </div>
      </div>
      {/* Always present, so that each outcome (exported, imported, refused) is read out when it appears. */}
      <div className="talvek-equipe-annonce" role="status" aria-live="polite">
        {message && (
          <div className="talvek-info talvek-message talvek-equipe-message">
            <span data-testid="message-equipe">{message}</span>
            <button
              type="button"
              className="talvek-bouton talvek-petit"
              data-testid="fermer-message-equipe"
              onClick={() => setMessage('')}
            >
              Fermer
            </button>
          </div>
        )}
      </div>
      <CollaboratorForm form={form} onChange={setForm} onSubmit={create} busy={busy === 'creer'} />
      {shown && (
        <InvitationBlock
          invitation={shown}
          message={shownMessage}
          onCopyLink={() => {
            copyText(shown.lien_local);
            setMessage(LINK_COPIED);
          }}
          onCopyMessage={() => {
            copyText(shownMessage);
            setMessage(MESSAGE_COPIED);
          }}
          onWhatsapp={() => {
            shareOnWhatsapp(shownMessage, shown.telephone_whatsapp).then(setMessage, () => undefined);
          }}
          sharingOff={
            sharing && !sharing.running
              ? { onStart: () => void startSharing(), starting: busy === 'partage' }
              : undefined
          }
        />
      )}
      <form
        className="talvek-carte"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void verify();
        }}
      >
        <h3>Vérifier un code d&apos;invitation (15 minutes)</h3>
        <div className="talvek-verification">
          <PinField
            label="Code d'invitation"
            labelClassName="talvek-masque"
            testId="input-rejoindre-code"
            secret={false}
            autoComplete="off"
            maxLength={6}
            placeholder="Code à 6 chiffres"
            value={code}
            onDigits={setCode}
          />
          <button
            type="submit"
            className="talvek-bouton"
            disabled={busy === 'verifier'}
            data-testid="btn-valider-code"
          >
            Valider l&apos;invitation
          </button>
        </div>
      </form>
      <div className="talvek-carte">
        <h3>Comptes de l&apos;équipe</h3>
        <div className="talvek-tableau-defile">
          <AccountsTable
            accounts={accounts}
            busy={busy !== undefined}
            onInvite={(target) => void reinvite(target)}
            onToggle={(target) => void toggle(target)}
          />
        </div>
        {syncActions && <div className="talvek-actions">{syncActions(setMessage)}</div>}
      </div>
    </section>
  );
}
