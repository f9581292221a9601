// Keeps the sound server's playback path open while audio players are shown.
// A PulseAudio sink with no stream open queues up to 2 s of silence ahead of
// itself, and the first stream opened on it waits for that silence to drain
// before it sounds. A short silent clip, loaded but never played, holds a
// stream open from the moment a player appears, so the sink has drained by the
// time the learner presses play, and a press on the next player does not meet
// an idle sink again.
import { releaseMedia } from "../common/mediaRelease";
import { encodeWav } from "./wav";

/** How long the path stays open after the last player has gone, so moving between questions keeps it. */
const lingerMs = 30_000;

interface OpenPath {
  element: HTMLAudioElement;
  url: string;
}

let holders = 0;
let open: OpenPath | null = null;
let closeTimer: ReturnType<typeof setTimeout> | null = null;

function openPath(): OpenPath {
  const silence = encodeWav(new Float32Array(800), 8000);
  const url = URL.createObjectURL(new Blob([silence as Uint8Array<ArrayBuffer>], { type: "audio/wav" }));
  const element = new Audio();
  element.preload = "auto";
  element.src = url;
  element.load();
  return { element, url };
}

function closePath(path: OpenPath): void {
  releaseMedia(path.element);
  URL.revokeObjectURL(path.url);
}

/** Holds the playback path open; the returned function lets go (later calls do nothing). */
export function holdSoundPath(): () => void {
  holders++;
  if (closeTimer !== null) {
    clearTimeout(closeTimer);
    closeTimer = null;
  }
  open ??= openPath();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders--;
    if (holders > 0) return;
    closeTimer = setTimeout(() => {
      closeTimer = null;
      if (holders > 0 || open === null) return;
      closePath(open);
      open = null;
    }, lingerMs);
  };
}
