// Saving archived audio where the learner chooses, through the real core.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Headless } from "../test-support/headless";
import { silentMp3Bytes, wavBytes } from "../test-support/setFile";
import { saveAudioAs } from "./audio";

let core: Headless;
let folder: string;
let calls: { cmd: string; args: unknown }[];
const saved = globalThis.__quarrowTransport;

beforeEach(() => {
  core = new Headless();
  folder = mkdtempSync(join(tmpdir(), "quarrow-save-"));
  calls = [];
  globalThis.__quarrowTransport = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      return core.invoke(cmd, args);
    },
    listen: (event, handler) => core.listen(event, handler),
  };
});

afterEach(async () => {
  globalThis.__quarrowTransport = saved;
  await core.dispose();
  rmSync(folder, { recursive: true, force: true });
});

const answerDialog = (path: string | null) => core.invoke("headless|dialog", { answer: path });
const dialogArgs = () => calls.find((c) => c.cmd === "dialog|save")?.args;

describe("saveAudioAs", () => {
  it("offers a recording as MP3 or WAV and writes the chosen kind", async () => {
    const wav = wavBytes(1, 16000);
    const name = (await core.invoke("save_recording", wav)) as string;
    const dest = join(folder, "answer.wav");
    await answerDialog(dest);
    expect(await saveAudioAs(name, "listening")).toBe(dest);
    expect(dialogArgs()).toEqual({
      defaultPath: "listening.mp3",
      filters: [
        { name: "MP3", extensions: ["mp3"] },
        { name: "WAV", extensions: ["wav"] },
      ],
    });
    expect(new Uint8Array(readFileSync(dest))).toEqual(wav);

    await answerDialog(join(folder, "answer.mp3"));
    await saveAudioAs(name, "listening");
    const mp3 = readFileSync(join(folder, "answer.mp3"));
    expect([mp3[0], mp3[1] & 0xe0]).toEqual([0xff, 0xe0]);
  });

  it.each([
    ['Lecture/:*"Why?" 1', "Lecture Why  1.mp3"],
    [" *?| ", "listening.mp3"],
  ])("offers other audio as MP3 only, named after the title %j", async (title, fileName) => {
    const name = (await core.invoke("archive_sample_audio", silentMp3Bytes(1))) as string;
    await answerDialog(null);
    expect(await saveAudioAs(name, title)).toBeNull();
    expect(dialogArgs()).toEqual({ defaultPath: fileName, filters: [{ name: "MP3", extensions: ["mp3"] }] });
    expect(calls.map((c) => c.cmd)).not.toContain("save_audio_as");
  });

  it("throws the core's text and leaves the chosen file alone", async () => {
    const name = (await core.invoke("save_recording", wavBytes(1, 16000))) as string;
    const dest = join(folder, "keep.mp3");
    writeFileSync(dest, "mine");
    await answerDialog(join(dest, "below.mp3"));
    await expect(saveAudioAs(name, "listening")).rejects.toThrow(/^파일을 저장하지 못했습니다: /);
    expect(readFileSync(dest, "utf8")).toBe("mine");
  });
});
