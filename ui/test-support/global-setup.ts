// Page tests need the built core. Every core and browser they start runs apart
// from whoever runs the tests: a throwaway home and XDG folders, no display, and
// a session bus of this run's own whose keyring is unlocked (a test that stores
// a key starts one of its own too). The workers inherit this environment.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { headlessPath } from "./headless";
import { PrivateKeyring } from "./keyring";

export default async function setup(): Promise<() => void> {
  if (!existsSync(headlessPath)) {
    throw new Error(`quarrow-headless not found at ${headlessPath}; build first (./test.sh builds it)`);
  }
  const root = mkdtempSync(join(tmpdir(), "quarrow-tests-home-"));
  const folders = { HOME: "home", XDG_CONFIG_HOME: "config", XDG_DATA_HOME: "data", XDG_STATE_HOME: "state", XDG_CACHE_HOME: "cache" };
  for (const [name, sub] of Object.entries(folders)) {
    process.env[name] = join(root, sub);
    mkdirSync(process.env[name]!, { recursive: true });
  }
  delete process.env.DISPLAY;
  delete process.env.WAYLAND_DISPLAY;
  const keyring = await PrivateKeyring.start();
  Object.assign(process.env, keyring.env);
  return () => {
    keyring.stop();
    rmSync(root, { recursive: true, force: true });
  };
}
