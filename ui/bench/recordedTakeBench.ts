// Checks of the recorder that only the window's own web view can answer (the
// GUI test reads them): a take recorded from the window's microphone plays in
// the page's own player before it is sent. Reports how soon after "멈춤" the
// player shows the take's length with a usable seek bar, whether any media
// element with native controls is left, whether the take stayed unloaded until
// the press, when (wall clock, for the test's own reading of the sound server)
// the first press came, after the player had been shown a while, and where in
// the take its sound begins (a capture from the sound server can open with
// silence, which the press cannot make sound sooner).
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { Recorder } from "../player/Recorder";
import type { WavRecording } from "../player/wav";
import { click, recordFor, shownLength, sleep, waitFor } from "./playerChecks";

const recordMs = 3000;
/** How long the take is shown before the press: a wait on the sound server used to silence the press for as long. */
const shownBeforePressMs = 4000;

/** Where the take's sound begins: the first 16-bit sample above 1 % of full scale, in ms; -1 when it is silent. */
function onsetMs(wav: Uint8Array): number {
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  const rate = view.getUint32(24, true);
  for (let at = 44; at + 2 <= wav.length; at += 2) {
    if (Math.abs(view.getInt16(at, true)) > 328) return Math.round((((at - 44) / 2) * 1000) / rate);
  }
  return -1;
}

export async function run(): Promise<Record<string, number>> {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  let sent: WavRecording | null = null;
  root.render(createElement(Recorder, { part: "Describe your town", busy: false, onSubmit: async (take: WavRecording) => ((sent = take), true) }));
  await recordFor(host, recordMs);
  const shown = await waitFor(() => shownLength(host));
  const audio = host.querySelector("audio");
  if (!audio) throw new Error(host.querySelector(".recorder .error")?.textContent ?? "no player for the take");
  await sleep(shownBeforePressMs);
  const nativeControls = document.querySelectorAll("audio[controls], video[controls]").length;
  const playedBefore = audio.played.length;
  const loadedBefore = audio.readyState;
  const pressAt = Date.now();
  click(host, ".play-toggle");
  const moving = await waitFor(() => (audio.currentTime > 0.2 && !audio.paused ? true : null));
  // Played to its end, so the test hears the whole take.
  await waitFor(() => (audio.ended ? true : null));
  click(host, ".rec-submit");
  const take = await waitFor(() => sent);
  root.unmount();
  host.remove();
  return {
    length_s: shown.value?.seconds ?? -1,
    seek_max: Math.round((shown.value?.max ?? 0) * 10) / 10,
    shown_ms: shown.ms,
    native_controls: nativeControls,
    played_before: playedBefore,
    loaded_before: loadedBefore,
    shown_before_press_ms: shownBeforePressMs,
    press_at_ms: pressAt,
    play_ms: moving.ms,
    sound_on: !audio.muted && audio.volume > 0 ? 1 : 0,
    onset_ms: take.value ? onsetMs(take.value.wav) : -1,
  };
}
