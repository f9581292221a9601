// A clip's length read from its bytes, so the player's controls show it before
// the media element has decoded anything: MP3 by its frames, WAV by its header.
import { mp3Seconds } from "./mp3Length";

const ascii = (b: Uint8Array, at: number, text: string) => [...text].every((c, i) => b[at + i] === c.charCodeAt(0));

/** A WAV file's length: its "data" chunk's size over the "fmt " chunk's bytes per second; null when either is missing. */
export function wavSeconds(bytes: Uint8Array): number | null {
  if (bytes.length < 12 || !ascii(bytes, 0, "RIFF") || !ascii(bytes, 8, "WAVE")) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let bytesPerSecond = 0;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const size = view.getUint32(at + 4, true);
    if (ascii(bytes, at, "fmt ") && at + 16 <= bytes.length) bytesPerSecond = view.getUint32(at + 16, true);
    if (ascii(bytes, at, "data")) {
      // A recording cut short states more data than it holds.
      const held = Math.min(size, bytes.length - at - 8);
      return bytesPerSecond > 0 ? held / bytesPerSecond : null;
    }
    at += 8 + size + (size % 2);
  }
  return null;
}

/** The length in seconds of an archived clip by its extension, or null when the bytes do not tell it. */
export function clipSeconds(name: string, bytes: Uint8Array): number | null {
  const seconds = name.endsWith(".mp3") ? mp3Seconds(bytes) : name.endsWith(".wav") ? wavSeconds(bytes) : null;
  return seconds !== null && Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}
