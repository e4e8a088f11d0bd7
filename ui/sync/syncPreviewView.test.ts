import { describe, expect, it } from 'vitest';
import { PROJECTS } from '../test/records';
import { deletionWarning, packageOrigin } from './syncPreviewView';

describe('package preview', () => {
  const row = (supprimes: number, fiches: number) => ({
    table: PROJECTS,
    fiches,
    ajoutes: 0,
    remplaces: 0,
    supprimes,
    conflits: 0,
  });

  it.each([
    [0, 0, undefined],
    [1, 10, undefined],
    [2, 10, 'Attention : ce paquet supprimerait 2 fiche(s) sur 10 de ce module.'],
    [1, 9, 'Attention : ce paquet supprimerait 1 fiche(s) sur 9 de ce module.'],
    [100, 1000, undefined],
    [101, 1000, 'Attention : ce paquet supprimerait 101 fiche(s) sur 1000 de ce module.'],
  ])('warns of %i deletion(s) among %i records: %s', (supprimes, fiches, warning) => {
    expect(deletionWarning(row(supprimes, fiches))).toBe(warning);
  });

  it.each([
    [
      'sender and time',
      { appareil_emetteur: 'ong-1a2b3c4d', genere_le: new Date(2026, 11, 1, 9, 5).toISOString() },
      'Paquet de « ong-1a2b3c4d », généré le 01/12/2026 à 09:05.',
    ],
    ['a long sender, cut', { appareil_emetteur: 'x'.repeat(60) }, `Paquet de « ${'x'.repeat(40)}… ».`],
    [
      'an unreadable time and a sender that is not text',
      { appareil_emetteur: 42, genere_le: 'hier' },
      undefined,
    ],
    ['no object', [], undefined],
  ])('names the origin from %s', (_label, parsed, text) => {
    expect(packageOrigin(parsed)).toBe(text);
  });
});
