// Archived audio as something the page can play.
import { invoke } from "./bridge";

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

/** An object URL playing an archived audio file; the caller revokes it when done. */
export async function audioObjectUrl(name: string): Promise<string> {
  const bytes = await invoke<ArrayBuffer>("read_audio", { name });
  return URL.createObjectURL(new Blob([bytes], { type: audioMimeType(name) }));
}
