import path from 'node:path';
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

/**
 * The interface's folders in layers, lowest first. A folder imports only from its own layer's
 * folder and the layers below it, and the features of one layer never import each other: what two
 * features share belongs lower. Folders outside the table (the entry point, test builders) are free.
 */
export const LAYERS = [
  ['core'],
  ['kit'],
  ['documents'],
  ['workspace'],
  ['team', 'sync', 'lan', 'updates', 'training', 'help'],
  ['shell'],
];

const UI_ROOT = path.join(import.meta.dirname, 'ui');
const LAYER_OF = new Map(LAYERS.flatMap((folders, rank) => folders.map((folder) => [folder, rank])));
const ORDER = LAYERS.map((folders) => folders.join(', ')).join(' → ');

/** The top folder under ui/ that holds a path, if it is one of the table's. */
function layerFolder(file) {
  const relative = path.relative(UI_ROOT, file);
  if (relative.startsWith('..') || path.isAbsolute(relative)) return undefined;
  const top = relative.split(path.sep)[0];
  return LAYER_OF.has(top) ? top : undefined;
}

const layerRule = {
  meta: {
    type: 'problem',
    docs: { description: `Keeps the interface's layers in order: ${ORDER}.` },
    schema: [],
  },
  create(context) {
    const from = layerFolder(context.filename);
    if (!from) return {};
    const check = (source) => {
      if (!source || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const to = layerFolder(path.resolve(path.dirname(context.filename), source.value));
      if (!to || to === from) return;
      const [fromRank, toRank] = [LAYER_OF.get(from), LAYER_OF.get(to)];
      if (toRank > fromRank) {
        context.report({
          node: source,
          message: `ui/${from} may not import ui/${to}: each layer imports only those below it (${ORDER}).`,
        });
      } else if (toRank === fromRank) {
        context.report({
          node: source,
          message: `ui/${from} may not import ui/${to}: features do not import each other; move what they share to a lower layer.`,
        });
      }
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source.type === 'Literal' ? node.source : undefined),
    };
  },
};

const indexedDbRule = { name: 'indexedDB', message: 'Only ui/core/store opens IndexedDB.' };
const pdfmakeBan = {
  group: ['pdfmake', 'pdfmake/*'],
  message: 'Only ui/documents/pdf* modules use pdfmake.',
};
const reactBan = {
  group: ['react', 'react-dom', 'react-dom/*', 'react/*'],
  message: 'ui/core imports no React.',
};

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['ui/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks, talvek: { rules: { layers: layerRule } } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'talvek/layers': 'error',
    },
  },
  {
    // The PDF writer (about 1.7 MB with its fonts) loads lazily, and only the pdf* modules know it.
    files: ['ui/**/*.{ts,tsx}'],
    ignores: ['ui/documents/pdf*', 'ui/core/**'],
    rules: { 'no-restricted-imports': ['error', { patterns: [pdfmakeBan] }] },
  },
  {
    // The records core is pure or storage-only: no React and no DOM rendering.
    files: ['ui/core/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [reactBan, pdfmakeBan] }],
      'no-restricted-globals': ['error', 'document', 'HTMLElement', indexedDbRule],
    },
  },
  {
    files: ['ui/core/store/**/*.ts'],
    rules: { 'no-restricted-globals': ['error', 'document', 'HTMLElement'] },
  },
  {
    files: ['ui/**/*.{ts,tsx}'],
    ignores: ['ui/core/**', 'ui/**/*.test.ts'],
    rules: { 'no-restricted-globals': ['error', indexedDbRule] },
  },
  {
    rules: {
      '@typescript-eslint/consistent-type-imports': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
);
