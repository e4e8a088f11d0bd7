import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

const indexedDbRule = { name: 'indexedDB', message: 'Only ui/core/store opens IndexedDB.' };

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['ui/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
    },
  },
  {
    // The records core is pure or storage-only: no React and no DOM rendering.
    files: ['ui/core/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['react', 'react-dom', 'react-dom/*', 'react/*'], message: 'ui/core imports no React.' },
            {
              group: ['**/workspace/**', '**/documents/**', '**/shell/**', '**/lan/**'],
              message: 'ui/core depends on no screen.',
            },
          ],
        },
      ],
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
    // The PDF writer (about 1.7 MB with its fonts) loads lazily, and only the pdf* modules know it.
    files: ['ui/**/*.{ts,tsx}'],
    ignores: ['ui/documents/pdf*', 'ui/core/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['pdfmake', 'pdfmake/*'], message: 'Only ui/documents/pdf* modules use pdfmake.' },
          ],
        },
      ],
    },
  },
  {
    // Documents serve the workspace and the shell, never the other way round.
    files: ['ui/documents/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['**/workspace/**', '**/shell/**'], message: 'ui/documents imports no screen folder.' },
          ],
        },
      ],
    },
  },
  {
    files: ['ui/documents/**/*.{ts,tsx}'],
    ignores: ['ui/documents/pdf*'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['**/workspace/**', '**/shell/**'], message: 'ui/documents imports no screen folder.' },
            { group: ['pdfmake', 'pdfmake/*'], message: 'Only ui/documents/pdf* modules use pdfmake.' },
          ],
        },
      ],
    },
  },
  {
    rules: {
      '@typescript-eslint/consistent-type-imports': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
);
