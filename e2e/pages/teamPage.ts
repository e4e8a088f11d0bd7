/** The team screen, as the owner uses it, and a look at what the device stored for the team. */
import type { Page } from 'playwright-core';

export interface CollaboratorInput {
  nom: string;
  identifiant: string;
  pin: string;
  motDePasse: string;
  role?: 'gestionnaire' | 'operateur' | 'lecteur';
  whatsapp?: string;
}

export class TeamPage {
  constructor(private readonly page: Page) {}

  /** Opens the screen from the side rail (wide windows) or the "Plus" panel (phones). */
  async open(): Promise<void> {
    const rail = this.page.getByTestId('nav-equipe');
    if (await rail.isVisible()) await rail.click();
    else {
      await this.page.getByTestId('btn-nav-plus').click();
      await this.page.getByTestId('drawer-plus-equipe').click();
    }
    await this.page.getByTestId('ecran-equipe').waitFor();
  }

  message() {
    return this.page.getByTestId('message-equipe');
  }

  /** Waits until the message line reads exactly `text` (or matches it). */
  async waitMessage(text: string | RegExp): Promise<string> {
    await this.message().filter({ hasText: text }).waitFor();
    return (await this.message().textContent()) ?? '';
  }

  async fill(input: CollaboratorInput): Promise<void> {
    await this.page.getByTestId('collab-nom').fill(input.nom);
    await this.page.getByTestId('collab-id').fill(input.identifiant);
    await this.page.getByTestId('collab-pin').fill(input.pin);
    await this.page.getByTestId('collab-mdp').fill(input.motDePasse);
    if (input.whatsapp !== undefined) await this.page.getByTestId('collab-whatsapp').fill(input.whatsapp);
    await this.page.getByTestId('collab-role').selectOption(input.role ?? 'operateur');
  }

  createButton() {
    return this.page.getByTestId('btn-creer-collab');
  }

  /** Closes the message line, so that the next one is not mistaken for it. */
  async clearMessage(): Promise<void> {
    const close = this.page.getByTestId('fermer-message-equipe');
    if (await close.isVisible()) await close.click();
  }

  /** Fills the form, presses "Créer" and answers the message line. */
  async create(input: CollaboratorInput): Promise<string> {
    await this.clearMessage();
    await this.fill(input);
    await this.createButton().click();
    await this.message().waitFor();
    return (await this.message().textContent()) ?? '';
  }

  code() {
    return this.page.getByTestId('code-invitation-genere');
  }

  link() {
    return this.page.getByTestId('lien-invitation-genere');
  }

  invitationText() {
    return this.page.getByTestId('message-invitation-genere');
  }

  qr() {
    return this.page.getByTestId('qr-invitation-wifi');
  }

  async verify(code: string): Promise<string> {
    await this.clearMessage();
    await this.page.getByTestId('input-rejoindre-code').fill(code);
    await this.page.getByTestId('btn-valider-code').click();
    await this.message().waitFor();
    return (await this.message().textContent()) ?? '';
  }

  row(identifiant: string) {
    return this.page.getByTestId(`ligne-compte-${identifiant}`);
  }

  /** The account's "Premier accès" cell: "À personnaliser", "Personnalisé" or "—". */
  firstAccess(identifiant: string) {
    return this.row(identifiant).locator('td[data-label="Premier accès"]');
  }

  /** The shown invitation's note that its link waits for local sharing, with its switch. */
  sharingNotice() {
    return this.page.getByTestId('avis-partage-invitation');
  }

  startSharingButton() {
    return this.page.getByTestId('btn-activer-partage-invitation');
  }

  /** Presses "Révoquer" or "Réactiver" on the account's row. */
  async toggleAccess(identifiant: string): Promise<string> {
    await this.clearMessage();
    await this.page.getByTestId(`btn-acces-${identifiant}`).click();
    await this.message().waitFor();
    return (await this.message().textContent()) ?? '';
  }

  /** Presses "Inviter (15 min)" and answers the message line. */
  async invite(identifiant: string): Promise<string> {
    await this.clearMessage();
    await this.page.getByTestId(`btn-inviter-${identifiant}`).click();
    await this.message().waitFor();
    return (await this.message().textContent()) ?? '';
  }
}

const DATABASE = 'talvek_com_talvek_ombrel';

/** Every record of one store of the application's database. */
export function storedRecords<T = Record<string, unknown>>(page: Page, storeName: string): Promise<T[]> {
  return page.evaluate(
    ([database, name]) =>
      new Promise<T[]>((resolve, reject) => {
        const request = indexedDB.open(database);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const all = request.result.transaction(name, 'readonly').objectStore(name).getAll();
          all.onsuccess = () => {
            request.result.close();
            resolve(all.result as T[]);
          };
          all.onerror = () => reject(all.error);
        };
      }),
    [DATABASE, storeName] as const,
  );
}

/** The stored invitation list (`meta` entry `invitations_equipe`), or undefined. */
export async function storedInvitations(page: Page): Promise<Record<string, unknown>[] | undefined> {
  const meta = await storedRecords<{ cle: string; valeur: unknown }>(page, 'meta');
  const entry = meta.find((e) => e.cle === 'invitations_equipe');
  return entry?.valeur as Record<string, unknown>[] | undefined;
}

/** Journal entries in chain order as [user, action, target, details]. */
export async function journalRows(page: Page): Promise<string[][]> {
  const entries = await storedRecords<Record<string, string | number>>(page, 'journal');
  return entries
    .sort((a, b) => Number(a.ordre_chaine) - Number(b.ordre_chaine))
    .map((e) => [e.utilisateur, e.action, e.cible, e.details].map(String));
}
