import { describe, expect, it } from 'vitest';
import { permissionsOf } from '../core/accounts';
import { modulesPanel, plusPanel, railItems, type MenuContext } from './menus';

const ctx = (role: string, secondary = false): MenuContext => ({
  permissions: permissionsOf(role),
  secondary,
  theme: 'clair',
});
const ids = (sections: { items: { testId: string }[] }[]) =>
  sections.flatMap((s) => s.items.map((i) => i.testId));

describe('menus', () => {
  it.each([
    ['proprietaire', false, ['drawer-parametres', 'drawer-mises-a-jour', 'drawer-equipe', 'drawer-journal']],
    ['gestionnaire', false, ['drawer-mises-a-jour', 'drawer-journal']],
    ['operateur', false, ['drawer-mises-a-jour']],
    ['inconnu', false, ['drawer-mises-a-jour']],
    ['proprietaire', true, []],
  ])('a %s (secondary device: %s) is offered the administration entries %j', (role, secondary, admin) => {
    const all = ids(modulesPanel(ctx(role, secondary)));
    const guarded = ['drawer-parametres', 'drawer-mises-a-jour', 'drawer-equipe', 'drawer-journal'];
    expect(all.filter((id) => guarded.includes(id))).toEqual(admin);
    expect(all).toEqual(
      expect.arrayContaining(['drawer-formation', 'drawer-aide', 'drawer-apropos', 'drawer-theme']),
    );
  });

  it('ends both panels with the theme entry and the lock entry', () => {
    const modules = modulesPanel(ctx('proprietaire'));
    const plus = plusPanel({ ...ctx('proprietaire'), theme: 'sombre' });
    expect(modules.at(-1)?.items.map((i) => i.label)).toEqual(['Mode sombre', 'Verrouiller la session']);
    expect(plus.at(-1)?.items.map((i) => i.label)).toEqual(['Mode clair', 'Verrouiller']);
    expect(
      plusPanel(ctx('lecteur', true))
        .at(-1)
        ?.items.map((i) => i.label),
    ).toEqual(['Mode sombre', 'Déconnexion Wi-Fi']);
  });

  it('puts the modules after the third in the "Plus" panel and names its audit entry differently', () => {
    const [others, tools] = plusPanel(ctx('proprietaire'));
    expect(others?.items.map((i) => i.key)).toEqual(['module4', 'module5']);
    expect(tools?.items.map((i) => i.label)).toContain('Audit SHA-256');
    expect(tools?.items[0]?.testId).toBe('drawer-plus-accueil');
    expect(ids(plusPanel(ctx('proprietaire')))).toContain('drawer-plus-mises-a-jour');
  });

  it('offers the rail entries of the role, with the short form of the updates entry', () => {
    expect(railItems(ctx('gestionnaire')).map((i) => i.testId)).toEqual([
      'nav-accueil',
      'nav-module1',
      'nav-module2',
      'nav-module3',
      'nav-module4',
      'nav-module5',
      'nav-journal',
      'nav-formation',
      'nav-aide',
      'nav-mises-a-jour',
      'nav-apropos',
    ]);
    expect(railItems(ctx('proprietaire')).find((i) => i.key === 'mises_a_jour')?.shortLabel).toBe('MAJ');
  });
});
