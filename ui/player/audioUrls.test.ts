import { resolveObjectURL } from "node:buffer";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { invoke } from "../data/bridge";
import { installHeadless, type Headless } from "../test-support/headless";
import { wavBytes } from "../test-support/setFile";
import { leaseAudioClip } from "./audioUrls";

const isLive = (url: string) => resolveObjectURL(url) !== undefined;

describe("object URLs of archived audio", () => {
  let core: Headless;
  let reads: string[];
  let name: string;

  beforeAll(async () => {
    core = installHeadless();
    globalThis.__quarrowTransport = {
      invoke(cmd, args) {
        if (cmd === "read_audio") reads.push((args as { name: string }).name);
        return core.invoke(cmd, args);
      },
      listen: (event, handler) => core.listen(event, handler),
    };
    name = await invoke<string>("save_recording", wavBytes(0.2));
  });
  afterAll(() => core.dispose());
  beforeEach(() => {
    reads = [];
  });

  it("reads a source once for every holder and revokes its URL when the last one lets go", async () => {
    const first = leaseAudioClip(name);
    const second = leaseAudioClip(name);
    const { url, seconds } = await first.clip;
    expect(await second.clip).toEqual({ url, seconds });
    expect(seconds).toBeCloseTo(0.2, 3);
    expect(reads).toEqual([name]);
    const blob = resolveObjectURL(url)!;
    expect(blob.type).toBe("audio/wav");
    expect(blob.size).toBe(wavBytes(0.2).length);

    first.release();
    first.release();
    expect(isLive(url)).toBe(true);
    second.release();
    await Promise.resolve();
    expect(isLive(url)).toBe(false);

    // A later holder loads the source again.
    const third = leaseAudioClip(name);
    expect((await third.clip).url).not.toBe(url);
    expect(reads).toEqual([name, name]);
    third.release();
  });

  it("revokes a URL that arrives after its only holder let go", async () => {
    const lease = leaseAudioClip(name);
    lease.release();
    const { url } = await lease.clip;
    await Promise.resolve();
    expect(isLive(url)).toBe(false);
  });

  it("does not keep a failed load", async () => {
    const missing = `aud-${"0".repeat(32)}.mp3`;
    const lease = leaseAudioClip(missing);
    await expect(lease.clip).rejects.toBe(`보관된 음성을 찾을 수 없습니다: ${missing}`);
    lease.release();
    const again = leaseAudioClip(missing);
    await expect(again.clip).rejects.toBeDefined();
    again.release();
    expect(reads).toEqual([missing, missing]);
  });
});
