// Archived audio as something the page can play.
import { archivedAudioPattern } from "../model/set";
import { invoke } from "./bridge";
import { clipSeconds } from "./clipLength";
import { withLengthFrame } from "./mp3Length";

/** Media type by file extension. */
export const audioMimeTypes: Readonly<Record<string, string>> = {
  mp3: "audio/mpeg",
  ogg: "audio/ogg",
  m4a: "audio/mp4",
  wav: "audio/wav",
};

/** Media type of an archived name; "audio/mpeg" for an unknown extension. */
export function audioMimeType(name: string): string {
  const extension = name.slice(name.lastIndexOf(".") + 1);
  return Object.hasOwn(audioMimeTypes, extension) ? audioMimeTypes[extension] : "audio/mpeg";
}

/** A playable archived clip: its object URL (the caller revokes it) and its length when the bytes tell it. */
export interface AudioClip {
  url: string;
  seconds: number | null;
}

/** The archived file as a playable clip with its length read from its bytes. */
export async function audioClip(name: string): Promise<AudioClip> {
  const bytes = new Uint8Array(await invoke<ArrayBuffer>("read_audio", { name }));
  // An MP3 that states its length lets the media element know it before the first play.
  const playable = name.endsWith(".mp3") ? withLengthFrame(bytes) : bytes;
  const url = URL.createObjectURL(new Blob([playable as Uint8Array<ArrayBuffer>], { type: audioMimeType(name) }));
  return { url, seconds: clipSeconds(name, bytes) };
}

/** An object URL playing an archived audio file; the caller revokes it when done. */
export async function audioObjectUrl(name: string): Promise<string> {
  return (await audioClip(name)).url;
}

const recordingName = /^aud-[0-9a-f]{32}\.wav$/;

/** An archived audio name: "aud-", 32 lower-case hex digits, "." and an extension. */
export function isArchivedAudioName(name: string): boolean {
  return archivedAudioPattern.test(name);
}

/** A saved recording: an archived WAV. */
export function isArchivedWavName(name: string): boolean {
  return recordingName.test(name);
}

/** The title as a file name: runs of characters a file name cannot hold become one blank. */
function defaultAudioFileName(title: string): string {
  const base = title.replace(/[\\/:*?"<>|]+/g, " ").trim();
  return `${base === "" ? "listening" : base}.mp3`;
}

/**
 * Asks where to save a copy of archived audio and writes it there (as MP3
 * unless the learner picks a ".wav" path for a recording). Returns the path,
 * or null when the dialog was cancelled.
 */
export async function saveAudioAs(name: string, title: string): Promise<string | null> {
  const filters = isArchivedWavName(name)
    ? [
        { name: "MP3", extensions: ["mp3"] },
        { name: "WAV", extensions: ["wav"] },
      ]
    : [{ name: "MP3", extensions: ["mp3"] }];
  const dest = await invoke<string | null>("dialog|save", { defaultPath: defaultAudioFileName(title), filters });
  if (dest === null) return null;
  await invoke("save_audio_as", { name, dest });
  return dest;
}
