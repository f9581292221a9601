import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// Browser tests: the built page in headless Chromium against quarrow-headless.
// Each test file drives a Chromium page and a core of its own, so one file runs
// per two of the cores this process may use (at least one): a small machine is
// not asked to run more pages than it has cores behind them. Every wait has the
// same generous limit, so a busy machine is slow rather than failing.
export default defineConfig({
  test: {
    include: ["browser-tests/**/*.test.ts"],
    environment: "node",
    globalSetup: ["test-support/global-setup.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    expect: { poll: { timeout: 20_000 } },
  },
});
