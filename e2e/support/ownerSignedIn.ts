/** The owner signed in on a fresh installation: the wizard filled in and the dashboard shown. */
import type { Page } from 'playwright-core';
import { WizardPage } from '../pages/wizardPage';
import type { AppSite, OpenOptions } from '../sites/appSite';

export interface OwnerOptions {
  identifier?: string;
  pin?: string;
  /** Loads the example records from the dashboard and waits until they are counted. */
  examples?: boolean;
}

/** Creates the owner on a page that shows the wizard. */
export async function signInOwner(page: Page, options: OwnerOptions = {}): Promise<void> {
  await new WizardPage(page).createOwner(options.identifier, options.pin);
  if (options.examples) {
    await page.getByTestId('charger-exemples-accueil').click();
    await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();
  }
}

/** A new page on the application, its owner created and signed in. */
export async function ownerSignedIn(site: AppSite, options: OpenOptions & OwnerOptions = {}): Promise<Page> {
  const page = await site.open(options);
  await signInOwner(page, options);
  return page;
}
