// Not a speed figure: records about 2 s from the window's microphone through
// the recorder's capture and reports the WAV's length and level, beside how
// long the capture ran by the page's clock (a busy machine runs the timer
// late), so the window test under Xvfb can check that sound from the sound
// server arrives, all of it.
import { startCapture } from "../player/recorderCapture";
import { toMonoWav } from "../player/wav";

export async function run(): Promise<Record<string, number>> {
  const capture = await startCapture();
  const began = performance.now();
  await new Promise((r) => setTimeout(r, 2000));
  const stopAskedMs = performance.now() - began;
  const pcm = await capture.stop();
  const stoppedMs = performance.now() - began;
  const { wav, seconds } = await toMonoWav(pcm.blocks, pcm.rate);
  const view = new DataView(wav.buffer);
  const samples = view.getUint32(40, true) / 2;
  let sumSquares = 0;
  let peak = 0;
  for (let i = 0; i < samples; i++) {
    const value = view.getInt16(44 + 2 * i, true) / 32768;
    sumSquares += value * value;
    peak = Math.max(peak, Math.abs(value));
  }
  return {
    captureRate: pcm.rate,
    wavRate: view.getUint32(24, true),
    samples,
    seconds,
    stopAskedMs,
    stoppedMs,
    rms: Math.sqrt(sumSquares / Math.max(1, samples)),
    peak,
  };
}
