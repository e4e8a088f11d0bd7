import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { failWritesAfter } from '../../test/faults';
import { openTestStore } from '../../test/store';
import { newInvitation, type Invitation } from '../invitations';
import { getEntry, putEntry } from './entries';
import { readJournal, verifyJournal } from './journal';
import { putRaw, readAll } from './records';
import {
  addInvitation,
  createCollaborator,
  IDENTIFIER_TAKEN,
  OWNER_NOT_REVOCABLE,
  readInvitations,
  setCollaboratorActive,
  validateInvitationCode,
  type TeamAccountRecord,
} from './team';

let restore: (() => void) | undefined;
afterEach(() => {
  restore?.();
  restore = undefined;
});

const OWNER: TeamAccountRecord = {
  id: 'p1',
  identifiant: 'Chef',
  nom_complet: 'Chantal Ngoma',
  role: 'proprietaire',
  actif: true,
};

function collaborator(identifiant: string, patch: Partial<TeamAccountRecord> = {}): TeamAccountRecord {
  return {
    id: `id-${identifiant}`,
    identifiant,
    nom_complet: `Nom ${identifiant}`,
    role: 'operateur',
    actif: true,
    ...patch,
  };
}

let codes = 0;
function invitationFor(account: TeamAccountRecord, now: Date, code?: number): Invitation {
  return newInvitation(account, 'http://127.0.0.1:47820', now, () => code ?? ++codes);
}

async function withOwner() {
  const opened = await openTestStore();
  await putRaw(opened.store, 'comptes', [OWNER]);
  return opened;
}

async function journalRows(store: Parameters<typeof readJournal>[0]) {
  return (await readJournal(store)).reverse().map((e) => [e.utilisateur, e.action, e.cible, e.details]);
}

describe('createCollaborator', () => {
  it('writes the account, puts its invitation first and journals the addition', async () => {
    const { store, clock } = await withOwner();
    await addInvitation(store, invitationFor(OWNER, clock.now(), 1));
    const awa = collaborator('awa');
    const invitation = invitationFor(awa, clock.now(), 2);
    const outcome = await createCollaborator(store, awa, invitation, 'Chef');
    expect(outcome).toMatchObject({ ok: true });
    expect(await readAll(store, 'comptes')).toContainEqual(awa);
    expect((await readInvitations(store)).map((i) => i.code)).toEqual(['000002', '000001']);
    expect(await journalRows(store)).toEqual([['Chef', 'AJOUT_COLLABORATEUR', 'awa', 'operateur']]);
  });

  it.each([
    ['an active account', true],
    ['a revoked account', false],
  ])('refuses an identifier held by %s, whatever its case, and writes nothing', async (_, actif) => {
    const { store, clock } = await withOwner();
    await putRaw(store, 'comptes', [collaborator('awa', { actif })]);
    const again = collaborator('AWA', { id: 'other' });
    expect(await createCollaborator(store, again, invitationFor(again, clock.now()), 'Chef')).toEqual({
      ok: false,
      message: IDENTIFIER_TAKEN,
    });
    expect(await readAll(store, 'comptes')).toHaveLength(2);
    expect(await getEntry(store, 'meta', 'invitations_equipe')).toBeUndefined();
    expect(await readJournal(store)).toEqual([]);
  });

  it.each([
    ['the invitation list', 1],
    ['the journal entry', 2],
  ])('leaves no account behind when writing %s fails', async (_, okWrites) => {
    const { store, clock } = await withOwner();
    const awa = collaborator('awa');
    restore = failWritesAfter(okWrites);
    await expect(createCollaborator(store, awa, invitationFor(awa, clock.now()), 'Chef')).rejects.toThrow();
    restore();
    restore = undefined;
    expect(await readAll(store, 'comptes')).toEqual([OWNER]);
    expect(await getEntry(store, 'meta', 'invitations_equipe')).toBeUndefined();
    expect(await readJournal(store)).toEqual([]);
  });
});

describe('addInvitation', () => {
  it('keeps the 30 newest invitations, newest first, over a damaged stored value', async () => {
    const { store, clock } = await withOwner();
    await putEntry(store, 'meta', 'invitations_equipe', { pas: 'une liste' });
    for (let n = 1; n <= 31; n++) await addInvitation(store, invitationFor(OWNER, clock.now(), n));
    const stored = (await getEntry<Invitation[]>(store, 'meta', 'invitations_equipe'))?.valeur ?? [];
    expect(stored).toHaveLength(30);
    expect([stored[0]?.code, stored[29]?.code]).toEqual(['000031', '000002']);
  });
});

describe('setCollaboratorActive', () => {
  it('revokes and reactivates a collaborator, journalling each with its role', async () => {
    const { store } = await withOwner();
    await putRaw(store, 'comptes', [collaborator('awa', { role: 'gestionnaire' })]);
    expect(await setCollaboratorActive(store, 'id-awa', false, 'Chef')).toMatchObject({
      ok: true,
      account: { actif: false },
    });
    await setCollaboratorActive(store, 'id-awa', true, 'Chef');
    expect((await readAll<TeamAccountRecord>(store, 'comptes')).find((a) => a.id === 'id-awa')?.actif).toBe(
      true,
    );
    expect(await journalRows(store)).toEqual([
      ['Chef', 'REVOCATION_COLLAB', 'awa', 'gestionnaire'],
      ['Chef', 'REACTIVATION_COLLAB', 'awa', 'gestionnaire'],
    ]);
  });

  it('refuses the owner and writes nothing', async () => {
    const { store } = await withOwner();
    expect(await setCollaboratorActive(store, 'p1', false, 'Chef')).toEqual({
      ok: false,
      message: OWNER_NOT_REVOCABLE,
    });
    expect(await readAll(store, 'comptes')).toEqual([OWNER]);
    expect(await readJournal(store)).toEqual([]);
  });

  it('keeps the account active when the journal cannot be written', async () => {
    const { store } = await withOwner();
    await putRaw(store, 'comptes', [collaborator('awa')]);
    restore = failWritesAfter(1);
    await expect(setCollaboratorActive(store, 'id-awa', false, 'Chef')).rejects.toThrow();
    restore();
    restore = undefined;
    expect((await readAll<TeamAccountRecord>(store, 'comptes')).find((a) => a.id === 'id-awa')?.actif).toBe(
      true,
    );
  });
});

describe('validateInvitationCode', () => {
  it('marks every invitation with the code used, journals it once, and refuses it the second time', async () => {
    const { store, clock } = await withOwner();
    const awa = collaborator('awa');
    await addInvitation(store, invitationFor(awa, clock.now(), 123456));
    await addInvitation(store, invitationFor(awa, clock.now(), 777));
    await addInvitation(store, invitationFor(awa, clock.now(), 123456));
    const first = await validateInvitationCode(store, ' 123456 ');
    expect(first).toMatchObject({ ok: true, invitation: { identifiant: 'awa', nom_complet: 'Nom awa' } });
    expect((await readInvitations(store)).map((i) => [i.code, i.statut])).toEqual([
      ['123456', 'consommee'],
      ['000777', 'active'],
      ['123456', 'consommee'],
    ]);
    expect(await validateInvitationCode(store, '123456')).toEqual({
      ok: false,
      message: 'Cette invitation a déjà été utilisée.',
    });
    expect(await journalRows(store)).toEqual([['awa', 'INVITATION_VALIDEE', '123456', '15min_ok']]);
    expect(await verifyJournal(store)).toEqual({ intact: true, total: 1 });
  });

  it.each([
    ['12345', "Saisissez le code d'invitation à 6 chiffres."],
    ['12a456', "Saisissez le code d'invitation à 6 chiffres."],
    ['654321', "Aucun code d'invitation correspondant trouvé sur cet appareil maître."],
  ])('refuses %s', async (typed, message) => {
    const { store, clock } = await withOwner();
    await addInvitation(store, invitationFor(collaborator('awa'), clock.now(), 123456));
    expect(await validateInvitationCode(store, typed)).toEqual({ ok: false, message });
    expect((await readInvitations(store))[0]?.statut).toBe('active');
  });

  it.each([
    [900_000, true],
    [900_001, false],
  ])('after %i ms the code is valid: %s', async (elapsed, valid) => {
    const { store, clock } = await withOwner();
    await addInvitation(store, invitationFor(collaborator('awa'), clock.now(), 123456));
    clock.advance(elapsed);
    const outcome = await validateInvitationCode(store, '123456');
    expect(outcome.ok).toBe(valid);
    if (!outcome.ok)
      expect(outcome.message).toBe(
        'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
      );
  });
});
