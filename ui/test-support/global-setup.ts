// Page tests need the built core.
import { existsSync } from "node:fs";
import { headlessPath } from "./headless";

export default function setup(): void {
  if (!existsSync(headlessPath)) {
    throw new Error(`quarrow-headless not found at ${headlessPath}; build first (./test.sh builds it)`);
  }
}
