import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { evaluateRecording, saveRecordingAudio } from "./taskEvaluation";
import { GeminiServer } from "../test-support/geminiServer";
import { installHeadless, type Headless } from "../test-support/headless";
import { PrivateKeyring } from "../test-support/keyring";
import { voiceTestScript } from "../ai/aiSettingsTexts";
import { deleteGeminiKey, geminiKeyStatus, listGeminiModels, saveGeminiKey } from "../ai/client";
import { defaultAiSettings } from "../ai/settings";
import { synthesizeSpeech } from "../ai/speech";

// A Gemini key stored in a keyring that is then locked, on a bus without a
// display: the keyring's unlock prompt cannot be shown, so every unlock that a
// command asks for is dismissed. Each command the learner starts asks, and
// then says that the keyring is locked, never that the key is missing.

const lockedText = "키링이 잠겨 있어 Gemini API 키를 쓸 수 없습니다. 로그인 키링을 연 뒤 다시 시도하세요.";

let keyring: PrivateKeyring;
let gemini: GeminiServer;
let core: Headless;

beforeAll(async () => {
  keyring = await PrivateKeyring.start();
  gemini = await GeminiServer.start();
  core = installHeadless({ env: { ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base } });
});

afterAll(async () => {
  await core.dispose();
  await gemini.close();
  keyring.stop();
});

/** The error text a promise ends with, or "resolved". */
async function answerOf(work: Promise<unknown>): Promise<string> {
  return work.then(
    () => "resolved",
    (e: unknown) => (e instanceof Error ? e.message : String(e)),
  );
}

/** A tenth of a second of silence as a 16 kHz mono WAV. */
function silentWav(): Uint8Array {
  const samples = 1600;
  const bytes = new Uint8Array(44 + samples * 2);
  const view = new DataView(bytes.buffer);
  const text = (at: number, s: string) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 36 + samples * 2, true);
  text(8, "WAVEfmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, 16000, true);
  view.setUint32(28, 32000, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, samples * 2, true);
  return bytes;
}

describe("a Gemini key in a locked keyring that no prompt can open", () => {
  it("counts as stored, and every command the learner starts asks to unlock and then names the lock", { timeout: 120_000 }, async () => {
    await saveGeminiKey("locked-key");
    const recording = await saveRecordingAudio(silentWav());
    await keyring.lock();

    const unlocks = await keyring.watchUnlocks();
    expect(await geminiKeyStatus()).toEqual({ gemini: true, locked: true });
    expect(await unlocks.stop()).toBe("");

    const asked = await keyring.watchUnlocks();
    const { turns, voices } = voiceTestScript("female");
    const settings = { ...defaultAiSettings(), speechModel: "gemini-2.5-flash" };
    const answers = {
      voiceTest: await answerOf(synthesizeSpeech(settings.ttsModel, turns, voices)),
      evaluation: await answerOf(evaluateRecording(settings, recording, "Interview 1", "Tell me about your day.")),
      modelList: await answerOf(listGeminiModels()),
      save: await answerOf(saveGeminiKey("another-key")),
      delete: await answerOf(deleteGeminiKey()),
    };
    expect(answers).toEqual({ voiceTest: lockedText, evaluation: lockedText, modelList: lockedText, save: lockedText, delete: lockedText });
    expect(await asked.stop()).toMatch(/member=Unlock/);

    expect(gemini.requests).toEqual([]);
    expect(await keyring.isLocked()).toBe(true);
    // Neither the save nor the delete touched the stored key.
    expect(await geminiKeyStatus()).toEqual({ gemini: true, locked: true });
  });
});
