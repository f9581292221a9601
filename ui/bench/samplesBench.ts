// The first start's sample installation in the window's own web view, on the
// fresh data folder the benchmark runner gives the window: the seven sets
// with their shipped audio files archived. As a floor in the same run, the
// 35 files are fetched and archived once more as new files (one byte added,
// so each is really written), without any set.
import { getDatabase } from "../data/db";
import { invoke } from "../data/bridge";
import { sampleAudioFiles } from "../sets/sampleAudioFiles";
import { installSampleSets } from "../sets/sampleInstall";
import { timed } from "./measure";

async function archiveAudioAgain(): Promise<void> {
  for (const name of Object.values(sampleAudioFiles)) {
    const bytes = new Uint8Array(await (await fetch(`/sample-audio/${name}`)).arrayBuffer());
    const changed = new Uint8Array(bytes.length + 1);
    changed.set(bytes);
    await invoke("archive_sample_audio", changed);
  }
}

export async function run(): Promise<Record<string, number>> {
  const db = await getDatabase();
  let stored = 0;
  const installMs = await timed(async () => (stored = await installSampleSets()));
  const [{ n }] = await db.select<{ n: number }>("SELECT count(*) AS n FROM test WHERE content_hash IS NOT NULL");
  const audioFloorMs = await timed(archiveAudioAgain);
  return {
    install_ms: Math.round(installMs),
    sets_stored: stored,
    sets_in_database: n,
    audio_only_floor_ms: Math.round(audioFloorMs),
  };
}
