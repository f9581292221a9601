// The "Info" frame that tells a player an MP3 clip's length before it plays.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { clipSeconds } from "./clipLength";
import { withLengthFrame } from "./mp3Length";

const sampleDir = join(__dirname, "../public/sample-audio");
const sample = new Uint8Array(readFileSync(join(sampleDir, readdirSync(sampleDir).filter((f) => f.endsWith(".mp3")).sort()[0])));

const text = (b: Uint8Array, at: number, n: number) => String.fromCharCode(...b.subarray(at, at + n));
const u32 = (b: Uint8Array, at: number) => new DataView(b.buffer, b.byteOffset).getUint32(at);

describe("withLengthFrame", () => {
  it("puts an Info frame with the frame and byte counts in front of a clip that states no length", () => {
    // The sample clips: MPEG-2 layer III, 64 kbit/s, 16 kHz, mono, so 288-byte frames and 9 bytes of side information.
    expect([...sample.subarray(0, 4)]).toEqual([0xff, 0xf3, 0x88, 0xc4]);
    const out = withLengthFrame(sample);
    expect(out.length).toBe(sample.length + 288);
    expect([...out.subarray(0, 4)]).toEqual([0xff, 0xf3, 0x88, 0xc4]);
    expect(text(out, 13, 4)).toBe("Info");
    expect(u32(out, 17)).toBe(3);
    expect(u32(out, 21)).toBe(sample.length / 288);
    expect(u32(out, 25)).toBe(out.length);
    expect(out.subarray(288)).toEqual(sample);
    // A clip that states its length is left as it is.
    expect(withLengthFrame(out)).toBe(out);
  });

  it("keeps an ID3 tag in front and leaves bytes that are no MP3 alone", () => {
    const tag = Uint8Array.of(0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 0, 3, 1, 2, 3);
    const tagged = new Uint8Array(tag.length + sample.length);
    tagged.set(tag);
    tagged.set(sample, tag.length);
    const out = withLengthFrame(tagged);
    expect(out.subarray(0, tag.length)).toEqual(tag);
    expect(text(out, tag.length + 13, 4)).toBe("Info");
    expect(out.subarray(tag.length + 288)).toEqual(sample);

    const wav = new TextEncoder().encode("RIFF\0\0\0\0WAVEfmt ");
    expect(withLengthFrame(wav)).toBe(wav);
    expect(withLengthFrame(new Uint8Array(0)).length).toBe(0);
    // A broken header (reserved version bits) is no MP3 either.
    const reserved = Uint8Array.of(0xff, 0xeb, 0x88, 0xc4, ...new Uint8Array(300));
    expect(withLengthFrame(reserved)).toBe(reserved);
  });
});

describe("clip lengths from the bytes", () => {
  const wav = (dataBytes: number, stated = dataBytes) => {
    const b = new Uint8Array(44 + dataBytes);
    const v = new DataView(b.buffer);
    b.set(new TextEncoder().encode("RIFF"), 0);
    b.set(new TextEncoder().encode("WAVEfmt "), 8);
    v.setUint32(16, 16, true);
    v.setUint32(28, 32000, true); // 16 kHz, 16-bit mono
    b.set(new TextEncoder().encode("data"), 36);
    v.setUint32(40, stated, true);
    return b;
  };
  it.each([
    // The sample clips: 576 samples a frame at 16 kHz.
    ["a sample MP3 without a length frame", "x.mp3", sample, (sample.length / 288) * 0.036],
    ["an MP3 behind an ID3 tag", "x.mp3", Uint8Array.of(0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 0, 0, ...sample), (sample.length / 288) * 0.036],
    ["a WAV recording", "x.wav", wav(64000), 2],
    ["a WAV cut short of its stated data", "x.wav", wav(16000, 64000), 0.5],
    ["a WAV without data", "x.wav", wav(0), null],
    ["bytes that are no MP3", "x.mp3", new TextEncoder().encode("not audio at all"), null],
    ["an ogg file", "x.ogg", sample, null],
  ])("%s", (_name, file, bytes, seconds) => {
    const got = clipSeconds(file, bytes);
    if (seconds === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(seconds, 3);
  });
});
