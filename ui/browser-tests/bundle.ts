// Bundles one page module into a script that defines a global, so tests of
// DOM-dependent code can load it into a blank Chromium page.
import { resolve } from "node:path";
import { build, type Rollup } from "vite";

export async function bundleModule(path: string, globalName: string): Promise<string> {
  const result = (await build({
    configFile: false,
    logLevel: "silent",
    define: { "process.env.NODE_ENV": '"production"' },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(__dirname, "..", path), name: globalName, formats: ["iife"], fileName: globalName },
    },
  })) as Rollup.RollupOutput[];
  return result[0].output[0].code;
}
