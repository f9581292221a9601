import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";

// The page is served from the executable under app://localhost/, so every
// asset path is absolute and no script is inlined (the content security
// policy allows scripts from the origin only).
export default defineConfig({
  root: import.meta.dirname,
  base: "/",
  plugins: [react()],
  build: {
    outDir: process.env.QUARROW_UI_OUT ?? resolve(import.meta.dirname, "../build/ui"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The window keeps no memory cache for its own scheme, so a module named
    // in a preload link would be fetched twice: once for the link, once for
    // the import.
    modulePreload: false,
    target: "es2022",
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        print: resolve(import.meta.dirname, "print.html"),
        bench: resolve(import.meta.dirname, "bench.html"),
      },
      output: {
        // The UI library in one chunk, and the small shared modules (model,
        // data, common) in another, so the first screen's modules arrive in
        // a few requests instead of a deep chain of small ones; the screens
        // that the first one does not show load on their own when first chosen.
        // The bridge keeps a chunk of its own: the benchmark pages load it and
        // none of the rest.
        codeSplitting: {
          groups: [
            { name: "react", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            { name: "bridge", test: /ui[\\/]data[\\/]bridge\./, priority: 2 },
            { name: "shared", test: /ui[\\/](model|data|common)[\\/]/, priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "browser-tests/**"],
    environment: "node",
    globalSetup: ["test-support/global-setup.ts"],
    testTimeout: 30_000,
    // A busy machine is slow rather than failing: every poll waits this long.
    expect: { poll: { timeout: 20_000 } },
  },
});
