// The audio player in the window's own web view: how long after the player is
// shown its own controls show the clip's length with a usable seek bar (its
// media element loads nothing before the first play, so it knows no length of
// its own), and how long the first press of its play button takes to start the
// clip, with the sound on.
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

/** Milliseconds from `start()` until the clip plays (its time moves), or -1. */
async function firstPlay(audio: HTMLAudioElement, start: () => void): Promise<number> {
  const begin = performance.now();
  const moving = new Promise<number>((resolve) => {
    const timer = setTimeout(() => resolve(-1), waitLimitMs);
    const onTime = () => {
      if (audio.currentTime > 0) {
        clearTimeout(timer);
        audio.removeEventListener("timeupdate", onTime);
        resolve(performance.now() - begin);
      }
    };
    audio.addEventListener("timeupdate", onTime);
  });
  start();
  const ms = await moving;
  audio.pause();
  return ms;
}

async function archivedSample(index: number): Promise<string> {
  const name = Object.values(sampleAudioFiles)[index];
  const bytes = new Uint8Array(await (await fetch(`/sample-audio/${name}`)).arrayBuffer());
  return invoke<string>("archive_sample_audio", bytes);
}

/** Milliseconds from `start` until the player shows a length and an enabled seek bar, or -1. */
async function controlsShowLength(host: HTMLElement, start: number): Promise<number> {
  for (const end = performance.now() + waitLimitMs; performance.now() < end; await new Promise((r) => setTimeout(r, 10))) {
    const length = host.querySelector(".audio-length")?.textContent ?? "";
    const seek = host.querySelector<HTMLInputElement>(".audio-seek");
    if (/^\d+:\d\d$/.test(length) && seek && !seek.disabled && Number(seek.max) > 0) return performance.now() - start;
  }
  return -1;
}

async function measurePlayer(name: string): Promise<{ shownMs: number; playMs: number }> {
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
  const shownMs = await controlsShowLength(host, start);
  const playMs = await firstPlay(audio, () => host.querySelector<HTMLButtonElement>(".play-toggle")?.click());
  root.unmount();
  host.remove();
  return { shownMs, playMs };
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
  audio.muted = true;
  const playMs = await firstPlay(audio, () => void audio.play().catch(() => undefined));
  audio.remove();
  URL.revokeObjectURL(url);
  return { lengthMs, playMs };
}

export async function run(): Promise<Record<string, number>> {
  const player: { shownMs: number; playMs: number }[] = [];
  const bare: { lengthMs: number; playMs: number }[] = [];
  for (let i = 0; i < runs; i++) {
    player.push(await measurePlayer(await archivedSample(2 * i)));
    bare.push(await measureBare(await archivedSample(2 * i + 1)));
  }
  return {
    player_controls_length_ms: Math.round(median(player.map((r) => r.shownMs))),
    player_first_play_ms: Math.round(median(player.map((r) => r.playMs))),
    bare_length_known_ms: Math.round(median(bare.map((r) => r.lengthMs))),
    bare_first_play_ms: Math.round(median(bare.map((r) => r.playMs))),
  };
}
