import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { saveGeminiKey } from "../../ai/client";
import { defaultAiSettings, type AiSettings } from "../../ai/settings";
import { makeAsker } from "../asker";
import { listeningRouterDraft } from "../fixtures/listeningDrafts";
import { speakingDraft } from "../fixtures/taskDrafts";
import { GeminiServer } from "../../test-support/geminiServer";
import { installHeadless, type Headless } from "../../test-support/headless";
import { PrivateKeyring } from "../../test-support/keyring";
import { audioPlanFor, makePassageAudio, pickVoices } from "./passageAudio";

describe("voices and scripts", () => {
  it("gives each speaker the first unused voice of its gender, and the list's first when all are used", () => {
    const female = { role: "Woman", gender: "female" as const };
    expect(pickVoices({ A: female, B: { role: "Man", gender: "male" }, C: { role: "Student" }, D: female, E: female, F: female })).toEqual({
      A: "Kore",
      B: "Puck",
      C: "Leda",
      D: "Aoede",
      E: "Zephyr",
      F: "Kore",
    });
  });

  it("plans listening passages in task order with their own speakers, speaking passages as one speaker", () => {
    const drafted = [listeningRouterDraft[12], listeningRouterDraft[0]];
    const listening = audioPlanFor({ section: "listening", module: "lower" }, drafted)!;
    expect(listening.test.passages.map((p) => p.title)).toEqual(["Library hours", "Coral bleaching"]);
    expect(listening.voicesFor(1)).toEqual({
      turns: drafted[0].turns.map(({ speaker, text }) => ({ speaker, text })),
      speakers: { A: { role: "Professor", gender: "female", accent: "american" } },
    });
    const speaking = audioPlanFor({ section: "speaking" }, speakingDraft)!;
    expect(speaking.test.passages).toHaveLength(11);
    expect(speaking.voicesFor(0)).toEqual({
      turns: [{ speaker: "S", text: "Welcome to the main library." }],
      speakers: { S: { role: "Guide", gender: "male", accent: "american" } },
    });
    expect(speaking.voicesFor(7)).toEqual({
      turns: [{ speaker: "S", text: `${speakingDraft.interview.intro} ${speakingDraft.interview.questions[0]}` }],
      speakers: { S: { role: "Interviewer", gender: "female", accent: "american" } },
    });
    expect(audioPlanFor({ section: "writing" }, {} as never)).toBeNull();
  });
});

// The real core with a private keyring and a loopback Gemini.
describe("makePassageAudio", () => {
  let gemini: GeminiServer;
  let keyring: PrivateKeyring;
  let core: Headless;
  const settings: AiSettings = { ...defaultAiSettings(), ttsModel: "tts-model-x", speechModel: "speech-model-y" };
  const asker = () => makeAsker({ id: "job-1", signal: new AbortController().signal });

  beforeAll(async () => {
    gemini = await GeminiServer.start();
    keyring = await PrivateKeyring.start();
    core = installHeadless({ env: { ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base } });
    await saveGeminiKey("writer-key");
  });

  afterAll(async () => {
    await core.dispose();
    await gemini.close();
    keyring.stop();
  });

  it("speaks every passage with the speech-synthesis model and the picked voices", async () => {
    const pcm = Buffer.alloc(16000);
    gemini.reply = { status: 200, body: { candidates: [{ content: { parts: [{ inlineData: { mimeType: "audio/L16;rate=16000", data: pcm.toString("base64") } }] } }] } };
    const plan = audioPlanFor({ section: "speaking" }, speakingDraft)!;
    const names = await makePassageAudio(asker(), settings, plan.test, plan.voicesFor);
    expect(names).toHaveLength(11);
    for (const name of names) expect(name).toMatch(/^aud-[0-9a-f]{32}\.mp3$/);
    expect(new Set(gemini.requests.map((r) => r.url))).toEqual(new Set(["/v1beta/models/tts-model-x:generateContent"]));
    const voice = (i: number) => (gemini.requests[i].body as { generationConfig: { speechConfig: { voiceConfig: { prebuiltVoiceConfig: { voiceName: string } } } } }).generationConfig.speechConfig.voiceConfig.prebuiltVoiceConfig.voiceName;
    expect([voice(0), voice(7)]).toEqual(["Puck", "Kore"]);
  });

  it("leaves a passage that fails twice without audio", async () => {
    gemini.requests.length = 0;
    gemini.reply = { status: 200, body: { candidates: [{ content: { parts: [] }, finishReason: "SAFETY" }] } };
    const plan = audioPlanFor({ section: "listening", module: "router" }, [listeningRouterDraft[0]])!;
    expect(await makePassageAudio(asker(), settings, plan.test, plan.voicesFor)).toEqual([null]);
    expect(gemini.requests).toHaveLength(2);
  });
});
