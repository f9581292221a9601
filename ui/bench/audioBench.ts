// The audio player in the window's own web view: how long after the player is
// shown its clip's length is known, how long until its silent start has
// stopped (WebKitGTK's controls show the length and the seek bar from then on),
// and how long the first play then takes to start.
// Beside it, the clip as it is archived (no "Info" frame) in a bare audio
// element with the element's default loading, as the player showed it before:
// WebKitGTK then often reports a length of 0 and never corrects it before the
// clip has played through (-1: not known within the wait).
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { invoke } from "../data/bridge";
import { AudioPlayer } from "../player/AudioPlayer";
import { sampleAudioFiles } from "../sets/sampleAudioFiles";

const runs = 5;
const waitLimitMs = 8000;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Milliseconds from `start` until `audio` knows a finite length, or -1 when it does not within the limit. */
function lengthKnown(audio: HTMLAudioElement, start: number): Promise<number> {
  return new Promise((resolve) => {
    const check = () => {
      if (Number.isFinite(audio.duration) && audio.duration > 0) {
        finish(performance.now() - start);
      }
    };
    const timer = setTimeout(() => finish(-1), waitLimitMs);
    const finish = (ms: number) => {
      clearTimeout(timer);
      audio.removeEventListener("durationchange", check);
      audio.removeEventListener("loadedmetadata", check);
      resolve(ms);
    };
    audio.addEventListener("durationchange", check);
    audio.addEventListener("loadedmetadata", check);
    check();
  });
}

/** Milliseconds from play() until the clip plays (its time moves), or -1. */
async function firstPlay(audio: HTMLAudioElement): Promise<number> {
  const start = performance.now();
  audio.muted = true;
  const moving = new Promise<number>((resolve) => {
    const timer = setTimeout(() => resolve(-1), waitLimitMs);
    const onTime = () => {
      if (audio.currentTime > 0) {
        clearTimeout(timer);
        audio.removeEventListener("timeupdate", onTime);
        resolve(performance.now() - start);
      }
    };
    audio.addEventListener("timeupdate", onTime);
  });
  await audio.play().catch(() => undefined);
  const ms = await moving;
  audio.pause();
  return ms;
}

async function archivedSample(index: number): Promise<string> {
  const name = Object.values(sampleAudioFiles)[index];
  const bytes = new Uint8Array(await (await fetch(`/sample-audio/${name}`)).arrayBuffer());
  return invoke<string>("archive_sample_audio", bytes);
}

/** Milliseconds from `start` until the player's silent start has stopped at the clip's start, or -1. */
async function primed(audio: HTMLAudioElement, start: number): Promise<number> {
  for (const end = performance.now() + waitLimitMs; performance.now() < end; await new Promise((r) => setTimeout(r, 10))) {
    if (audio.played.length > 0 && audio.paused && !audio.muted) return performance.now() - start;
  }
  return -1;
}

async function measurePlayer(name: string): Promise<{ lengthMs: number; readyMs: number; playMs: number }> {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const start = performance.now();
  root.render(createElement(AudioPlayer, { source: name }));
  const audio = await new Promise<HTMLAudioElement>((resolve) => {
    const look = () => {
      const found = host.querySelector("audio");
      if (found) resolve(found);
      else requestAnimationFrame(look);
    };
    look();
  });
  const lengthMs = await lengthKnown(audio, start);
  const readyMs = await primed(audio, start);
  const playMs = await firstPlay(audio);
  root.unmount();
  host.remove();
  return { lengthMs, readyMs, playMs };
}

async function measureBare(name: string): Promise<{ lengthMs: number; playMs: number }> {
  const bytes = await invoke<ArrayBuffer>("read_audio", { name });
  const url = URL.createObjectURL(new Blob([bytes], { type: "audio/mpeg" }));
  const audio = document.createElement("audio");
  audio.controls = true;
  const start = performance.now();
  audio.src = url;
  document.body.append(audio);
  const lengthMs = await lengthKnown(audio, start);
  const playMs = await firstPlay(audio);
  audio.remove();
  URL.revokeObjectURL(url);
  return { lengthMs, playMs };
}

export async function run(): Promise<Record<string, number>> {
  const player: { lengthMs: number; readyMs: number; playMs: number }[] = [];
  const bare: { lengthMs: number; playMs: number }[] = [];
  for (let i = 0; i < runs; i++) {
    player.push(await measurePlayer(await archivedSample(2 * i)));
    bare.push(await measureBare(await archivedSample(2 * i + 1)));
  }
  return {
    player_length_known_ms: Math.round(median(player.map((r) => r.lengthMs))),
    player_controls_ready_ms: Math.round(median(player.map((r) => r.readyMs))),
    player_first_play_ms: Math.round(median(player.map((r) => r.playMs))),
    bare_length_known_ms: Math.round(median(bare.map((r) => r.lengthMs))),
    bare_first_play_ms: Math.round(median(bare.map((r) => r.playMs))),
  };
}
