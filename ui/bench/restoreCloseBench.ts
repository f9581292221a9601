// For tests/gui/close-while-restoring.sh: the window closes while a restore
// prepare unpacks the archive named by the address's "source". The window
// closes as soon as this suite has answered.
import { invoke } from "../data/bridge";

export async function run(): Promise<Record<string, number>> {
  const source = new URLSearchParams(location.search).get("source") ?? "";
  void invoke("restore_prepare", { source }).catch(() => {});
  await new Promise((resolve) => setTimeout(resolve, 300));
  return { closingAt: Date.now() };
}
