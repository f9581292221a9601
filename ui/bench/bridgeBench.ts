// The page bridge: a small JSON command's round trip and 8 MiB raw bodies in
// each direction.
import { invoke } from "../data/bridge";
import { median, timed } from "./measure";

const mebibytes8 = 8 * 1024 * 1024;

// The clock may be coarse (whole milliseconds), so single calls are also
// measured in batches: the median of batch means is exact enough below 1 ms.
async function jsonRoundTrip(): Promise<Record<string, number>> {
  for (let i = 0; i < 100; i++) await invoke("take_opened_files");
  const singles: number[] = [];
  for (let i = 0; i < 500; i++) singles.push(await timed(() => invoke("take_opened_files")));
  const batches: number[] = [];
  for (let b = 0; b < 40; b++) {
    const ms = await timed(async () => {
      for (let i = 0; i < 25; i++) await invoke("take_opened_files");
    });
    batches.push(ms / 25);
  }
  return { json_roundtrip_median_ms: median(batches), json_roundtrip_single_median_ms: median(singles) };
}

function mp3LikeBytes(seed: number): Uint8Array {
  const bytes = new Uint8Array(mebibytes8);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < bytes.length; i += 4) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
    bytes[i + 1] = (x >>> 8) & 0xff;
    bytes[i + 2] = (x >>> 16) & 0xff;
    bytes[i + 3] = (x >>> 24) & 0xff;
  }
  bytes.set([0x49, 0x44, 0x33], 0); // "ID3": sniffed as MP3
  return bytes;
}

async function rawBodies(): Promise<Record<string, number>> {
  const body = mp3LikeBytes(Date.now());
  // Upload through a command that ignores its body: the bridge alone.
  const upload: number[] = [];
  for (let i = 0; i < 5; i++) upload.push(await timed(() => invoke("take_opened_files", body)));
  const figures: Record<string, number> = { raw_8mib_upload_transport_median_ms: median(upload) };
  try {
    let name = "";
    const archive: number[] = [];
    for (let i = 0; i < 5; i++) archive.push(await timed(async () => (name = await invoke<string>("archive_sample_audio", body))));
    const download: number[] = [];
    for (let i = 0; i < 5; i++) {
      let got: ArrayBuffer | undefined;
      download.push(await timed(async () => (got = await invoke<ArrayBuffer>("read_audio", { name }))));
      if (!got || got.byteLength !== mebibytes8) throw new Error(`read_audio gave ${got?.byteLength} bytes`);
    }
    figures.raw_8mib_archive_sample_audio_median_ms = median(archive);
    figures.raw_8mib_read_audio_median_ms = median(download);
  } catch (e) {
    console.log(`BENCH note: audio commands unavailable: ${String(e)}`);
  }
  return figures;
}

export async function run(): Promise<Record<string, number>> {
  return { ...(await jsonRoundTrip()), ...(await rawBodies()) };
}
