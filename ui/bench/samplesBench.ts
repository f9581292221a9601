// The first start's sample installation in the window's own web view, on the
// fresh data folder the benchmark runner gives the window: the seven sets
// with their shipped audio files archived.
import { getDatabase } from "../data/db";
import { installSampleSets } from "../sets/sampleInstall";

export async function run(): Promise<Record<string, number>> {
  const db = await getDatabase();
  const started = performance.now();
  const sets = await installSampleSets();
  const installMs = performance.now() - started;
  const [{ n }] = await db.select<{ n: number }>("SELECT count(*) AS n FROM test WHERE content_hash IS NOT NULL");
  return { install_ms: Math.round(installMs), sets_stored: sets, sets_in_database: n };
}
