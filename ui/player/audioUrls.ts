// Object URLs of archived audio, shared by every player showing the same
// source: the bytes are fetched once per source while any player holds it,
// and the URL is revoked when the last one lets go.
import { audioObjectUrl } from "../data/audio";

export interface AudioUrlLease {
  /** The playable URL; rejects with the load failure. */
  url: Promise<string>;
  /** Lets go of the URL; later calls do nothing. */
  release(): void;
}

interface Entry {
  holders: number;
  url: Promise<string>;
}

const entries = new Map<string, Entry>();

function load(name: string): Entry {
  const entry: Entry = { holders: 0, url: audioObjectUrl(name) };
  // A failed load is not kept, so the next player asks again.
  entry.url.catch(() => {
    if (entries.get(name) === entry) entries.delete(name);
  });
  return entry;
}

/** Takes a hold of the object URL of an archived audio name. */
export function leaseAudioUrl(name: string): AudioUrlLease {
  let entry = entries.get(name);
  if (!entry) {
    entry = load(name);
    entries.set(name, entry);
  }
  const held = entry;
  held.holders++;
  let released = false;
  return {
    url: held.url,
    release() {
      if (released) return;
      released = true;
      held.holders--;
      if (held.holders > 0) return;
      if (entries.get(name) === held) entries.delete(name);
      // A URL still loading is revoked as soon as it arrives.
      held.url.then((url) => URL.revokeObjectURL(url), () => undefined);
    },
  };
}
