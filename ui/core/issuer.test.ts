import { describe, expect, it } from 'vitest';
import { openTestStore } from '../test/store';
import { defaultIssuer, ISSUER_KEY, loadIssuer, readIssuer, saveIssuer } from './issuer';
import { getEntry, putEntry } from './store/entries';
import { readJournal } from './store/journal';

describe('certificate issuer', () => {
  it('has complete built-in defaults with usable images', () => {
    const issuer = defaultIssuer();
    for (const value of Object.values(issuer)) expect(value.trim()).not.toBe('');
    expect(issuer.logoDataUrl).toMatch(/^data:image\/png;base64,/);
  });

  it('reads a stored issuer over the defaults, ignoring empty and non-text fields', () => {
    expect(readIssuer({ ville: 'Pointe-Noire', slogan: '  ', contact: 42 })).toEqual({
      ...defaultIssuer(),
      ville: 'Pointe-Noire',
    });
    expect(readIssuer('abîmé')).toEqual(defaultIssuer());
  });

  it('stores only what differs from the defaults and journals the change in the same write', async () => {
    const { store } = await openTestStore();
    await saveIssuer(store, { ...defaultIssuer(), signataireNom: 'Mme Léa Okemba' }, 'chef');
    expect((await getEntry(store, 'parametres', ISSUER_KEY))?.valeur).toEqual({
      signataireNom: 'Mme Léa Okemba',
    });
    expect((await loadIssuer(store)).signataireNom).toBe('Mme Léa Okemba');
    expect((await readJournal(store)).map((e) => [e.action, e.cible])).toEqual([
      ['MAJ_PARAMETRES', ISSUER_KEY],
    ]);

    await putEntry(store, 'parametres', ISSUER_KEY, null);
    expect(await loadIssuer(store)).toEqual(defaultIssuer());
  });
});
