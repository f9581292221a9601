// Speed measurements inside the window's own web view. The window loads
// /bench.html?suite=<name> (QUARROW_START_URL); the suite's figures go to the
// console, which the window writes to standard output, and the window closes.
import { invoke } from "../data/bridge";

type Suite = { run(): Promise<Record<string, number>> };

const suites = import.meta.glob<Suite>("./*Bench.ts");

async function runSuite(name: string): Promise<Record<string, number> | { error: string }> {
  const load = suites[`./${name}Bench.ts`];
  if (!load) return { error: `unknown suite ${name}` };
  try {
    return await (await load()).run();
  } catch (e) {
    return { error: e instanceof Error ? e.message : String(e) };
  }
}

const suite = new URLSearchParams(location.search).get("suite") ?? "";
const result = await runSuite(suite);
console.log(`BENCH ${suite} ${JSON.stringify(result)}`);
await invoke("window|close").catch((e) => console.log(`BENCH close failed: ${String(e)}`));
