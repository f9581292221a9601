// Object URLs of archived audio, shared by every player showing the same
// source: the bytes are fetched once per source while any player holds it,
// and the URL is revoked when the last one lets go.
import { audioClip, type AudioClip } from "../data/audio";

export interface AudioUrlLease {
  /** The playable URL and the clip's length; rejects with the load failure. */
  clip: Promise<AudioClip>;
  /** Lets go of the URL; later calls do nothing. */
  release(): void;
}

interface Entry {
  holders: number;
  clip: Promise<AudioClip>;
}

const entries = new Map<string, Entry>();

function load(name: string): Entry {
  const entry: Entry = { holders: 0, clip: audioClip(name) };
  // A failed load is not kept, so the next player asks again.
  entry.clip.catch(() => {
    if (entries.get(name) === entry) entries.delete(name);
  });
  return entry;
}

/** Takes a hold of the playable clip (object URL and length) of an archived audio name. */
export function leaseAudioClip(name: string): AudioUrlLease {
  let entry = entries.get(name);
  if (!entry) {
    entry = load(name);
    entries.set(name, entry);
  }
  const held = entry;
  held.holders++;
  let released = false;
  return {
    clip: held.clip,
    release() {
      if (released) return;
      released = true;
      held.holders--;
      if (held.holders > 0) return;
      if (entries.get(name) === held) entries.delete(name);
      // A URL still loading is revoked as soon as it arrives.
      held.clip.then((clip) => URL.revokeObjectURL(clip.url), () => undefined);
    },
  };
}
