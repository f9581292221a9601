// Stores the built-in sample sets with their shipped audio. Progress lives in
// the database, so an installation cut short resumes at the next start.
import { getSetting, setSetting } from "../data/db";
import { findSetByContent, pruneUnusedSamples, saveSet } from "../data/sets";
import { invoke } from "../data/bridge";
import { errorText } from "../common/errorText";
import { buildSampleSets } from "./sampleSets";

const installedSetting = "samples_installed";
const installedVersion = "2";

/**
 * Archives one shipped audio file; the archive names it by content, so damage
 * shows as another name, while a failure to write it is reported with its cause.
 */
export async function installSampleAudio(name: string): Promise<void> {
  const missing = () => new Error(`샘플 음성을 찾을 수 없습니다: ${name}`);
  const response = await fetch(`/sample-audio/${name}`).catch(() => {
    throw missing();
  });
  if (!response.ok) throw missing();
  const bytes = await response.arrayBuffer();
  const archived = await invoke("archive_sample_audio", bytes).catch((e: unknown) => {
    throw new Error(`샘플 음성을 저장하지 못했습니다: ${errorText(e)}`);
  });
  if (archived !== name) throw new Error(`샘플 음성이 손상되었습니다: ${name}`);
}

/** Stores every sample set not stored yet, its audio first; returns how many were stored. */
export async function installSampleSets(): Promise<number> {
  const sets = buildSampleSets();
  await pruneUnusedSamples(sets);
  let stored = 0;
  for (const set of sets) {
    if ((await findSetByContent(set)) !== null) continue;
    for (const passage of set.passages) {
      if (passage.audio !== undefined) await installSampleAudio(passage.audio);
    }
    await saveSet(set, "sample");
    stored += 1;
  }
  return stored;
}

/** The start-up step: installs the samples until it has once succeeded. */
export async function installSamplesOnce(): Promise<void> {
  if ((await getSetting(installedSetting)) === installedVersion) return;
  await installSampleSets();
  await setSetting(installedSetting, installedVersion);
}
