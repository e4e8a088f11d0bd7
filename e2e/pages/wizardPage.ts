/** The owner set-up wizard, as a person fills it in. */
import type { Page } from 'playwright-core';

export class WizardPage {
  constructor(private readonly page: Page) {}

  async waitShown(): Promise<void> {
    await this.page.getByTestId('assistant-proprietaire').waitFor();
  }

  identifier() {
    return this.page.getByTestId('champ-identifiant');
  }

  pin() {
    return this.page.getByTestId('champ-pin');
  }

  country() {
    return this.page.getByTestId('champ-pays');
  }

  field(key: 'nomOrganisme' | 'villeSignature' | 'signataireNom' | 'signataireFonction') {
    return this.page.getByTestId(`champ-${key}`);
  }

  async toStepTwo(): Promise<void> {
    await this.page.getByRole('button', { name: 'Configurer ma structure' }).click();
  }

  async backToStepOne(): Promise<void> {
    await this.page.getByRole('button', { name: 'Précédent' }).click();
  }

  async submit(): Promise<void> {
    await this.page.getByTestId('bouton-creer-proprietaire').click();
  }

  error() {
    return this.page.getByTestId('erreur-assistant');
  }

  /** Creates the owner from step 1 and waits for the dashboard. */
  async createOwner(identifier = 'proprietaire', pin = '246810'): Promise<void> {
    await this.waitShown();
    await this.identifier().fill(identifier);
    await this.pin().fill(pin);
    await this.submit();
    await this.page.getByTestId('accueil').waitFor();
  }
}
