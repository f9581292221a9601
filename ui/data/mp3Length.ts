// The length of an MP3 clip for players that cannot find it themselves. An MP3
// stream without an "Info" (or "Xing"/"VBRI") frame states no length, and a
// media element that reads it from a Blob object URL learns its length only by
// playing it to the end; until then its controls show no length and no seek
// bar. `withLengthFrame` puts an "Info" frame with the count of audio frames
// and bytes in front of the first audio frame, as encoders do; decoders play
// that frame as nothing. `mp3Seconds` reads the same count as a length, for
// the page's own player controls.

interface FrameHeader {
  /** 1 for MPEG-1, 2 for MPEG-2 and MPEG-2.5. */
  mpeg: 1 | 2;
  bytes: number;
  sideInfoBytes: number;
  sampleRate: number;
}

const bitratesKbps: Record<1 | 2, readonly number[]> = {
  1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};

const sampleRates: Record<number, readonly number[]> = {
  3: [44100, 48000, 32000], // MPEG-1
  2: [22050, 24000, 16000], // MPEG-2
  0: [11025, 12000, 8000], // MPEG-2.5
};

/** The layer III frame header at `at`, or null when there is none. */
function readHeader(b: Uint8Array, at: number): FrameHeader | null {
  if (at + 4 > b.length || b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) return null;
  const version = (b[at + 1] >> 3) & 3;
  const layer = (b[at + 1] >> 1) & 3;
  const bitrateIndex = b[at + 2] >> 4;
  const rateIndex = (b[at + 2] >> 2) & 3;
  if (version === 1 || layer !== 1 || bitrateIndex === 0 || bitrateIndex === 15 || rateIndex === 3) return null;
  const mpeg = version === 3 ? 1 : 2;
  const padding = (b[at + 2] >> 1) & 1;
  const mono = b[at + 3] >> 6 === 3;
  const bytes = Math.floor(((mpeg === 1 ? 144 : 72) * bitratesKbps[mpeg][bitrateIndex] * 1000) / sampleRates[version][rateIndex]) + padding;
  const sideInfoBytes = mpeg === 1 ? (mono ? 17 : 32) : mono ? 9 : 17;
  return { mpeg, bytes, sideInfoBytes, sampleRate: sampleRates[version][rateIndex] };
}

/** Where the audio frames start: after an ID3v2 tag when there is one. */
function firstFrameOffset(b: Uint8Array): number {
  if (b.length < 10 || b[0] !== 0x49 || b[1] !== 0x44 || b[2] !== 0x33) return 0;
  const size = ((b[6] & 0x7f) << 21) | ((b[7] & 0x7f) << 14) | ((b[8] & 0x7f) << 7) | (b[9] & 0x7f);
  const footer = b[5] & 0x10 ? 10 : 0;
  return 10 + size + footer;
}

const ascii = (b: Uint8Array, at: number, text: string) => [...text].every((c, i) => b[at + i] === c.charCodeAt(0));

/** Whether the frame at `at` already carries a length ("Xing", "Info" or "VBRI"). */
function hasLengthFrame(b: Uint8Array, at: number, header: FrameHeader): boolean {
  const tag = at + 4 + header.sideInfoBytes;
  return ascii(b, tag, "Xing") || ascii(b, tag, "Info") || ascii(b, at + 36, "VBRI");
}

/** The number of audio frames from `start` while headers follow one another. */
function countFrames(b: Uint8Array, start: number): number {
  let frames = 0;
  for (let at = start, header = readHeader(b, at); header; header = readHeader(b, at)) {
    frames++;
    at += header.bytes;
  }
  return frames;
}

const tagBytes = 16; // "Info", flags, frame count, byte count

/** An "Info" frame shaped like the frame at `at`, stating `frames` audio frames and `total` bytes. */
function infoFrame(b: Uint8Array, at: number, frames: number): Uint8Array | null {
  const header = Uint8Array.of(0xff, b[at + 1] | 0x01, b[at + 2] & 0xfd, b[at + 3]);
  // A bitrate large enough for the tag to fit in the frame.
  for (let index = header[2] >> 4; index < 15; index++) {
    header[2] = (index << 4) | (header[2] & 0x0f);
    const shape = readHeader(header, 0);
    if (!shape || shape.bytes < 4 + shape.sideInfoBytes + tagBytes) continue;
    const frame = new Uint8Array(shape.bytes);
    frame.set(header);
    const view = new DataView(frame.buffer);
    const tag = 4 + shape.sideInfoBytes;
    frame.set([0x49, 0x6e, 0x66, 0x6f], tag); // "Info"
    view.setUint32(tag + 4, 0x3); // frame count and byte count present
    view.setUint32(tag + 8, frames);
    view.setUint32(tag + 12, b.length + shape.bytes);
    return frame;
  }
  return null;
}

/** The clip with an "Info" frame in front of its first audio frame, or the clip itself when it has one or is no MP3. */
export function withLengthFrame(bytes: Uint8Array): Uint8Array {
  const start = firstFrameOffset(bytes);
  const first = readHeader(bytes, start);
  if (!first || hasLengthFrame(bytes, start, first)) return bytes;
  const frames = countFrames(bytes, start);
  const frame = infoFrame(bytes, start, frames);
  if (!frame) return bytes;
  const out = new Uint8Array(bytes.length + frame.length);
  out.set(bytes.subarray(0, start));
  out.set(frame, start);
  out.set(bytes.subarray(start), start + frame.length);
  return out;
}

/** The clip's length in seconds from its audio frames (a length frame counts as one silent frame), or null for no MP3. */
export function mp3Seconds(bytes: Uint8Array): number | null {
  const start = firstFrameOffset(bytes);
  const first = readHeader(bytes, start);
  if (!first) return null;
  // A layer III frame holds 1152 samples in MPEG-1 and 576 in MPEG-2 and 2.5.
  const samplesPerFrame = first.mpeg === 1 ? 1152 : 576;
  return (countFrames(bytes, start) * samplesPerFrame) / first.sampleRate;
}
