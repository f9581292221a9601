import { createServer, type IncomingMessage, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invoke } from "../data/bridge";
import { installHeadless, type Headless } from "../test-support/headless";
import { PrivateKeyring } from "../test-support/keyring";
import { saveGeminiKey } from "./client";
import { synthesizeSpeech } from "./speech";
import { ttsVoices } from "./ttsVoices";

// A loopback Gemini answering with one second of 16 kHz PCM, and a core with
// a private session bus and keyring of its own.
let server: Server;
let core: Headless;
let keyring: PrivateKeyring;
const received: { url: string; key: string | undefined; body: unknown }[] = [];

function bodyOf(request: IncomingMessage): Promise<string> {
  return new Promise((resolve) => {
    let text = "";
    request.on("data", (chunk) => (text += chunk));
    request.on("end", () => resolve(text));
  });
}

beforeAll(async () => {
  const pcm = Buffer.alloc(32000);
  for (let i = 0; i < 16000; i++) pcm.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 16000)), 2 * i);
  server = createServer(async (request, response) => {
    received.push({ url: request.url ?? "", key: request.headers["x-goog-api-key"] as string | undefined, body: JSON.parse(await bodyOf(request)) });
    const part = { inlineData: { mimeType: "audio/L16;codec=pcm;rate=16000", data: pcm.toString("base64") } };
    response.setHeader("Content-Type", "application/json");
    response.end(JSON.stringify({ candidates: [{ content: { parts: [part] }, finishReason: "STOP" }] }));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  keyring = await PrivateKeyring.start();
  core = installHeadless({ env: { ...keyring.env, QUARROW_GEMINI_BASE_URL: `http://127.0.0.1:${port}` } });
});

afterAll(async () => {
  await core.dispose();
  await new Promise((resolve) => server.close(resolve));
  keyring.stop();
});

describe("synthesizeSpeech", () => {
  it("passes the core's texts unchanged", async () => {
    await expect(synthesizeSpeech(" ", [{ speaker: "A", text: "Hi." }], { A: "Kore" })).rejects.toThrow(
      "Gemini 음성 모델이 선택되지 않았습니다. 설정 › AI 첨삭 › 음성 엔진에서 골라 주십시오.",
    );
    await saveGeminiKey("page-key");
    await expect(synthesizeSpeech("tts", [{ speaker: "A", text: "Hi." }], {})).rejects.toThrow("화자 A의 목소리가 정해지지 않았습니다.");
    expect(received).toEqual([]);
  });

  it("sends a dialogue with a voice per speaker and answers with the archived MP3", async () => {
    const voices = { Anna: ttsVoices.female[0], Ben: ttsVoices.male[0] };
    const reply = await synthesizeSpeech("models/tts", [
      { speaker: "Anna", text: "Hello." },
      { speaker: "Ben", text: " Hi there. " },
    ], voices);
    expect(Object.keys(reply)).toEqual(["name", "duration", "words"]);
    expect(reply).toMatchObject({ duration: 1, words: "" });
    expect(reply.name).toMatch(/^aud-[0-9a-f]{32}\.mp3$/);
    expect(received).toHaveLength(1);
    expect(received[0].url).toBe("/v1beta/models/tts:generateContent");
    expect(received[0].key).toBe("page-key");
    expect(received[0].body).toMatchObject({
      contents: [{ parts: [{ text: "Hello.", speechMetadata: { speaker: "Anna" } }, { text: "Hi there.", speechMetadata: { speaker: "Ben" } }] }],
      generationConfig: {
        responseModalities: ["AUDIO"],
        speechConfig: {
          multiSpeakerVoiceConfig: {
            speakerVoiceConfigs: [
              { speaker: "Anna", voiceConfig: { prebuiltVoiceConfig: { voiceName: "Kore" } } },
              { speaker: "Ben", voiceConfig: { prebuiltVoiceConfig: { voiceName: "Puck" } } },
            ],
          },
        },
      },
    });
    const mp3 = new Uint8Array(await invoke<ArrayBuffer>("read_audio", { name: reply.name }));
    expect(mp3[0]).toBe(0xff);
    expect(mp3[1] & 0xe0).toBe(0xe0);
  });
});
