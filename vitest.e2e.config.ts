import { defineConfig } from 'vitest/config';

// End-to-end suites drive a real Chromium or the real host window; they share one machine,
// so they run one file at a time.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
