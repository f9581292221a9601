// Checks of the audio player that only the window's own web view can answer
// (the GUI test reads them): for a sample Listening clip, an MP3 that states no
// length and a WAV recording, whether the player's own controls show the
// clip's length and a usable seek bar before any play, whether the player left
// its clip unloaded until the press, and how soon the first press of play
// starts the clip with its sound on: the WAV is pressed as soon as it is shown,
// on the program's first use of the sound server; the MP3 without a length
// after the player has been shown for a while, as a learner presses; the
// sample after a seek before any play, which the controls show at once and the
// play starts from.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { invoke } from "../data/bridge";
import { AudioPlayer } from "../player/AudioPlayer";
import { formatMinSec } from "../player/taskHelpers";
import { encodeWav } from "../player/wav";
import { sampleAudioFiles } from "../sets/sampleAudioFiles";
import { shownLength, sleep, waitFor } from "./playerChecks";

/** Four seconds of silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono) with no length frame. */
function silentMp3(): Uint8Array {
  const frameBytes = 417;
  const frames = Math.ceil((4 * 44100) / 1152);
  const bytes = new Uint8Array(frames * frameBytes);
  for (let i = 0; i < frames; i++) bytes.set([0xff, 0xfb, 0x90, 0xc4], i * frameBytes);
  return bytes;
}

/** Three seconds of a quiet 440 Hz tone at 16 kHz. */
function toneWav(): Uint8Array {
  const samples = new Float32Array(3 * 16000);
  for (let i = 0; i < samples.length; i++) samples[i] = 0.2 * Math.sin((2 * Math.PI * 440 * i) / 16000);
  return encodeWav(samples, 16000);
}

async function sampleClip(): Promise<Uint8Array> {
  const name = Object.values(sampleAudioFiles)[0];
  return new Uint8Array(await (await fetch(`/sample-audio/${name}`)).arrayBuffer());
}

/** How a clip's first press comes: after how long a wait since its controls showed, and after a seek to where. */
interface Press {
  waitMs: number;
  seekTo: number | null;
}

/** Moves the seek slider as the pointer would: the input's own value setter, then its input event. */
function dragSlider(seek: HTMLInputElement, seconds: number): void {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(seek, String(seconds));
  seek.dispatchEvent(new Event("input", { bubbles: true }));
}

async function check(label: string, command: string, bytes: Uint8Array, press: Press): Promise<Record<string, number>> {
  const name = await invoke<string>(command, bytes);
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  root.render(createElement(AudioPlayer, { source: name }));
  const shown = await waitFor(() => shownLength(host));
  const audio = host.querySelector("audio")!;
  await sleep(press.waitMs);
  const playedBefore = audio.played.length;
  const loadedBefore = audio.readyState;
  let seekShown = 1;
  if (press.seekTo !== null) {
    const seek = host.querySelector<HTMLInputElement>(".audio-seek")!;
    dragSlider(seek, press.seekTo);
    const at = await waitFor(() => (host.querySelector(".audio-position")?.textContent === formatMinSec(press.seekTo!) ? true : null));
    seekShown = at.value && Number(seek.value) === press.seekTo ? 1 : 0;
  }
  const from = press.seekTo ?? 0;
  host.querySelector<HTMLButtonElement>(".play-toggle")?.click();
  const moving = await waitFor(() => (audio.currentTime > from + 0.2 && !audio.paused ? true : null));
  const unmuted = !audio.muted && audio.volume > 0;
  audio.pause();
  root.unmount();
  host.remove();
  return {
    [`${label}_length_s`]: shown.value?.seconds ?? -1,
    [`${label}_seek_max`]: Math.round((shown.value?.max ?? 0) * 10) / 10,
    [`${label}_shown_ms`]: shown.ms,
    [`${label}_played_before`]: playedBefore,
    [`${label}_loaded_before`]: loadedBefore,
    [`${label}_seek_shown`]: seekShown,
    [`${label}_wait_ms`]: press.waitMs,
    [`${label}_play_ms`]: moving.ms,
    [`${label}_sound_on`]: unmuted ? 1 : 0,
  };
}

export async function run(): Promise<Record<string, number>> {
  return {
    ...(await check("wav", "save_recording", toneWav(), { waitMs: 0, seekTo: null })),
    ...(await check("bare_mp3", "archive_sample_audio", silentMp3(), { waitMs: 4000, seekTo: null })),
    ...(await check("sample", "archive_sample_audio", await sampleClip(), { waitMs: 0, seekTo: 1.5 })),
  };
}
