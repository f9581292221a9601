// 16-bit mono PCM WAV files of recordings.
import { recordingSampleRate } from "./taskHelpers";

export interface WavRecording {
  /** Bytes of a WAV file. */
  wav: Uint8Array;
  /** The recording's length rounded to whole seconds. */
  seconds: number;
}

/** A 44-byte header and the samples as signed 16-bit little-endian integers. */
export function encodeWav(samples: Float32Array, rate: number): Uint8Array {
  const bytes = new Uint8Array(44 + samples.length * 2);
  const view = new DataView(bytes.buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i++) bytes[offset + i] = text.charCodeAt(i);
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + samples.length * 2, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, samples.length * 2, true);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    view.setInt16(44 + i * 2, Math.trunc(s < 0 ? s * 32768 : s * 32767), true);
  }
  return bytes;
}

/**
 * Captured PCM (one Float32 block list per channel's mix, at `rate`) rendered
 * to 16 kHz mono through an offline audio context, then encoded as WAV.
 */
export async function toMonoWav(blocks: readonly Float32Array[], rate: number): Promise<WavRecording> {
  const total = blocks.reduce((n, b) => n + b.length, 0);
  const duration = total / rate;
  const frames = Math.max(1, Math.ceil(duration * recordingSampleRate));
  const offline = new OfflineAudioContext(1, frames, recordingSampleRate);
  const input = offline.createBuffer(1, Math.max(1, total), rate);
  const channel = input.getChannelData(0);
  let at = 0;
  for (const block of blocks) {
    channel.set(block, at);
    at += block.length;
  }
  const source = offline.createBufferSource();
  source.buffer = input;
  source.connect(offline.destination);
  source.start();
  const rendered = await offline.startRendering();
  return { wav: encodeWav(rendered.getChannelData(0), recordingSampleRate), seconds: Math.round(duration) };
}
