import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx'],
    environment: 'node',
    // Store and PDF tests walk long chains and lay out many pages: on a busy two-core machine
    // they take several seconds, which is not a fault.
    testTimeout: 30_000,
  },
});
