import path from 'node:path';
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

const ROOT = path.resolve(import.meta.dirname, '../..');
const LAYER_RULE = 'talvek/layers';

let eslint: ESLint;

beforeAll(() => {
  eslint = new ESLint({ cwd: ROOT });
});

/** The layer rule's messages for a source placed at `file` (relative to the repository). */
async function layerErrors(file: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(source, { filePath: path.join(ROOT, file) });
  return (result?.messages ?? []).filter((m) => m.ruleId === LAYER_RULE).map((m) => m.message);
}

describe('the layer table of the lint configuration', () => {
  it.each([
    [
      'a feature importing the shell',
      'ui/team/Probe.ts',
      "import { useShell } from '../shell/shellContext';",
      'ui/team may not import ui/shell',
    ],
    [
      'a feature importing another feature',
      'ui/sync/Probe.ts',
      "export { LanCard } from '../lan/LanCard';",
      'ui/sync may not import ui/lan',
    ],
    [
      'the kit importing documents',
      'ui/kit/Probe.ts',
      "import '../documents/saveFile';",
      'ui/kit may not import ui/documents',
    ],
    [
      'the core importing the kit, from a subfolder',
      'ui/core/store/Probe.ts',
      "import '../../kit/focus';",
      'ui/core may not import ui/kit',
    ],
    [
      'a lazy import upward',
      'ui/documents/Probe.ts',
      "void import('../workspace/register');",
      'ui/documents may not import ui/workspace',
    ],
  ])('refuses %s', async (_case, file, source, message) => {
    const errors = await layerErrors(file, source);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain(message);
  });

  it.each([
    ['the shell importing a feature', 'ui/shell/Probe.ts', "import '../team/TeamScreen';"],
    [
      'a feature importing the layers below it',
      'ui/lan/Probe.ts',
      "import '../core/accounts';\nimport '../kit/focus';\nimport '../workspace/register';",
    ],
    ['a feature importing its own files', 'ui/team/Probe.ts', "import './teamForm';"],
    ['the entry point', 'ui/Probe.ts', "import './shell/App';"],
  ])('lets %s through', async (_case, file, source) => {
    expect(await layerErrors(file, source)).toEqual([]);
  });
});
