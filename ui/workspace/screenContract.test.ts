import { describe, expect, it } from 'vitest';
import { memoryOfContexts, type ModuleContext } from './screenContract';

describe('module context memory', () => {
  it('keeps a copy per module, so later changes to either side do not leak', () => {
    const memory = memoryOfContexts();
    const context: ModuleContext = {
      recherche: 'forage',
      filtreStatut: '',
      triColonne: 'code',
      triSens: 'asc',
      scrollY: 420,
    };
    memory.write('module1', context);
    context.recherche = 'changé';
    const read = memory.read('module1');
    expect(read?.recherche).toBe('forage');
    if (read) read.scrollY = 0;
    expect(memory.read('module1')?.scrollY).toBe(420);
    expect(memory.read('module2')).toBeUndefined();
  });
});
