// The recorder's takes and the archived-audio player in the real window, for
// the window test that counts the program's playback streams on the sound
// server. Two takes are recorded and played to their end; the first is
// replaced with "다시 녹음", the second is handed over for storing; the stored
// recording plays in an entry's player, which then goes; at last the recorder
// goes too. After each step the suite holds still for a while and reports that
// stretch (wall-clock ms), so the test can read the streams it sampled there.
import { createElement, useState } from "react";
import { createRoot } from "react-dom/client";
import { AudioPlayer } from "../player/AudioPlayer";
import { Recorder } from "../player/Recorder";
import { saveRecordingAudio } from "../player/taskEvaluation";
import type { WavRecording } from "../player/wav";
import { click, recordFor, sleep, waitFor } from "./playerChecks";

const recordMs = 1500;
/** Long enough for the sound server to drop a stream and for the test to sample it several times. */
const holdMs = 4000;
/** The shared sound path stays open this long after the last player goes (soundPath.ts), and a little more. */
const pathLingerMs = 32_000;

/** The recorder as the task player holds it: busy while a take handed over is stored. */
function HeldRecorder({ onTake }: { onTake: (take: WavRecording) => void }) {
  const [busy, setBusy] = useState(false);
  const submit = async (take: WavRecording) => {
    setBusy(true);
    onTake(take);
    setTimeout(() => setBusy(false), 300);
    return true;
  };
  return createElement(Recorder, { part: "Describe your town", busy, onSubmit: submit });
}

async function recordTake(host: HTMLElement): Promise<HTMLAudioElement> {
  await recordFor(host, recordMs);
  const audio = await waitFor(() => host.querySelector<HTMLAudioElement>(".recorder audio"));
  if (audio.value === null) throw new Error(host.querySelector(".recorder .error")?.textContent ?? "no player for the take");
  return audio.value;
}

/** Presses play in `host` and waits until the clip has played to its end. */
async function playThrough(host: ParentNode, audio: HTMLAudioElement, what: string): Promise<void> {
  click(host, ".play-toggle");
  const ended = await waitFor(() => (audio.ended ? true : null));
  if (ended.value === null) {
    throw new Error(`${what} did not play to its end (src ${audio.getAttribute("src") !== null}, at ${audio.currentTime}, state ${audio.readyState}, paused ${audio.paused}, error ${audio.error?.code ?? 0})`);
  }
}

export async function run(): Promise<Record<string, number>> {
  const stretches: Record<string, number> = {};
  const hold = async (name: string) => {
    const from = Date.now();
    await sleep(holdMs);
    stretches[`${name}_from`] = from;
    stretches[`${name}_to`] = Date.now();
  };
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  let sent: WavRecording | null = null;
  root.render(createElement(HeldRecorder, { onTake: (take) => (sent = take) }));

  let audio = await recordTake(host);
  await hold("shown");
  await playThrough(host, audio, "the first take");
  await hold("played");
  click(host, ".rec-again");
  await hold("again");

  audio = await recordTake(host);
  await playThrough(host, audio, "the second take");
  click(host, ".rec-submit");
  const take = await waitFor(() => sent);
  if (take.value === null) throw new Error("the take was not handed over");
  const idle = await waitFor(() => host.querySelector<HTMLButtonElement>(".rec-again:not([disabled])"));
  if (idle.value === null) throw new Error("the recorder stayed busy after the take was handed over");
  await hold("stored");

  // An entry's player of the stored recording, shown beside the take, then gone.
  const name = await saveRecordingAudio(take.value.wav);
  const entryHost = document.createElement("div");
  document.body.append(entryHost);
  const entryRoot = createRoot(entryHost);
  entryRoot.render(createElement(AudioPlayer, { source: name }));
  const entryAudio = await waitFor(() => entryHost.querySelector<HTMLAudioElement>("audio"));
  if (entryAudio.value === null) throw new Error(entryHost.textContent ?? "no player for the stored recording");
  await playThrough(entryHost, entryAudio.value, "the stored recording");
  entryRoot.unmount();
  entryHost.remove();
  await hold("entry_gone");

  root.unmount();
  host.remove();
  await hold("left");
  await sleep(pathLingerMs - holdMs);
  await hold("lingered");
  return stretches;
}
