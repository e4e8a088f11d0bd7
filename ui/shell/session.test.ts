import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getEntry } from '../core/store/entries';
import { readJournal } from '../core/store/journal';
import { putRaw, readAll, upsert } from '../core/store/records';
import { putEntry } from '../core/store/entries';
import type { LocalStore } from '../core/store/database';
import { projectValues } from '../test/records';
import { openTestStore } from '../test/store';
import type { Compte } from '../core/accounts';
import { createOwner, defaultLanState, LOCK_REASONS, SESSION_KEY, startUp } from './session';
import { memoryStorage } from '../core/storage';
import { WIZARD_START, wizardStructure } from './wizard';

let store: LocalStore;
const lan = async () => defaultLanState();

function account(id: string, overrides: Partial<Compte> = {}): Compte {
  return {
    id,
    identifiant: id,
    nom_affiche: id,
    nom_complet: id,
    role: 'operateur',
    sel_hex: '00',
    pin_hash_hex: '00',
    actif: true,
    cree_le: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

beforeEach(async () => {
  ({ store } = await openTestStore());
});

afterEach(() => store.db.close());

describe('start-up', () => {
  it('on a fresh store: no account, default identity, zero counts', async () => {
    const state = await startUp(store, memoryStorage(), lan);
    expect(state).toMatchObject({ accounts: [], current: undefined, locked: false, invitations: [] });
    expect(state.structure.nomOrganisme).toBe('Mon Entreprise');
    expect(state.phonePrefix).toBe('+242 ');
    expect(Object.values(state.counts)).toEqual([0, 0, 0, 0, 0]);
  });

  it.each([
    ['no marker', {}, true],
    ['a marker naming no account', { [SESSION_KEY]: 'inconnu' }, true],
    ['a marker naming a revoked account', { [SESSION_KEY]: 'awa' }, true],
    ['a marker naming an active account', { [SESSION_KEY]: 'paul' }, false],
  ])('with %s the shell starts locked: %s', async (_label, marker, locked) => {
    await putRaw(store, 'comptes', [account('awa', { actif: false }), account('paul')]);
    const state = await startUp(store, memoryStorage(marker), lan);
    expect(state.locked).toBe(locked);
    expect(state.lockReason).toBe(locked ? LOCK_REASONS.demarrage : '');
    expect(state.current).toBeDefined();
  });

  it('reads the stored identity over the defaults, the invitations and the counts without training records', async () => {
    await putEntry(store, 'parametres', 'structure', { nomOrganisme: 'ASD Nyanga', paysCode: 'CM' });
    await putEntry(store, 'meta', 'invitations_equipe', [{ code: '123456' }]);
    await upsert(store, 'projets_conventions_ong', projectValues(), 'proprietaire');
    await upsert(store, 'projets_conventions_ong', projectValues(), 'proprietaire', true);
    const state = await startUp(store, memoryStorage(), lan);
    expect(state.structure).toMatchObject({ nomOrganisme: 'ASD Nyanga', villeSignature: 'Brazzaville' });
    expect(state.phonePrefix).toBe('+237 ');
    expect(state.invitations).toEqual([{ code: '123456' }]);
    expect(state.counts.module1).toBe(1);
  });

  it('ignores an invitation entry that is not a list', async () => {
    await putEntry(store, 'meta', 'invitations_equipe', { code: '1' });
    expect((await startUp(store, memoryStorage(), lan)).invitations).toEqual([]);
  });

  it('rejects, having written nothing, when a read fails', async () => {
    store.db.close();
    await expect(startUp(store, memoryStorage(), lan)).rejects.toThrow();
  });
});

describe('owner creation', () => {
  it('writes the owner with a salted PIN hash, the identity and one journal entry, and signs in', async () => {
    const session = memoryStorage();
    const structure = wizardStructure({ ...WIZARD_START, signataireFonction: '' });
    const owner = await createOwner(store, '  Chef ', '482915', structure, session);

    const [stored] = await readAll<Compte>(store, 'comptes');
    expect(stored).toEqual(owner);
    expect(owner).toMatchObject({
      identifiant: 'Chef',
      nom_affiche: 'Chef',
      nom_complet: 'Chef',
      role: 'proprietaire',
      actif: true,
    });
    expect(owner.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(owner.pin_hash_hex).toMatch(/^[0-9a-f]{64}$/);
    expect(owner).not.toHaveProperty('mot_de_passe_hash_hex');
    expect(JSON.stringify(stored)).not.toContain('482915');
    expect((await getEntry(store, 'parametres', 'structure'))?.valeur).toMatchObject({
      nomOrganisme: 'Mon Entreprise',
      signataireFonction: 'Le Responsable',
    });
    expect(await readJournal(store)).toMatchObject([
      { utilisateur: 'Chef', action: 'INITIALISATION', cible: 'appareil_maitre', details: 'Mon Entreprise' },
    ]);
    expect(session.dump()).toEqual({ [SESSION_KEY]: owner.id });
  });
});
