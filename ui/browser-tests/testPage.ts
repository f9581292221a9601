// Builds a test-only page (an index.html under browser-tests/) into a
// temporary folder that `openApp` can serve with `pageDir`.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { build } from "vite";

const uiRoot = resolve(__dirname, "..");

/** Builds the page at `pagePath` (from the page's root, e.g. "/browser-tests/x/index.html"); returns the folder. */
export async function buildTestPage(pagePath: string, prefix: string): Promise<string> {
  const pageDir = mkdtempSync(join(tmpdir(), prefix));
  await build({
    configFile: false,
    root: uiRoot,
    base: "/",
    logLevel: "warn",
    plugins: [react()],
    build: {
      outDir: pageDir,
      emptyOutDir: true,
      assetsInlineLimit: 0,
      modulePreload: { polyfill: false },
      rollupOptions: { input: join(uiRoot, pagePath) },
    },
  });
  return pageDir;
}
