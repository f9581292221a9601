// Task player speed in the real window: opening a Speaking set of 11 tasks with
// 200 stored entries with feedback until the first task and its entries are on
// screen; `toMonoWav` of 60 s captured at 48 kHz; and a 60 s recording's
// "save and evaluate" until the request has arrived at the loopback Gemini
// server, against `save_recording` of the same WAV alone.
import { createElement } from "react";
import { getDatabase } from "../data/db";
import { deleteSet, saveSet } from "../data/sets";
import { addPracticeEntry, listPracticeEntries, saveEntryFeedback, untranscribedBody } from "../data/entries";
import { invoke } from "../data/bridge";
import { loadAiSettings } from "../ai/settings";
import { hasGeminiKey } from "../ai/client";
import type { PracticeSet } from "../model/set";
import { TaskPlayer } from "../player/TaskPlayer";
import { saveRecordingAudio, sendRecordingToAi } from "../player/taskEvaluation";
import { speakingRaterPrompt, speakingTaskPrompt } from "../player/taskHelpers";
import { toMonoWav } from "../player/wav";
import { waitForSaves } from "../data/saveQueue";
import { median, timeOpenOnClick } from "./measure";

const taskCount = 11;
const entryCount = 200;
const runs = 5;

function benchSet(): PracticeSet {
  const titles = [
    ...Array.from({ length: 7 }, (_, i) => `Listen and Repeat ${i + 1}`),
    ...Array.from({ length: 4 }, (_, i) => `Interview ${i + 1}`),
  ];
  return {
    title: `Bench speaking ${Date.now()}-${Math.random().toString(36).slice(2)}`,
    kind: "speaking",
    passages: titles.map((title) => ({ title, body: `Say something about ${title}.`, groups: [] })),
  };
}

const feedback = {
  overall: 4.5,
  summary: "요약 ".repeat(40),
  criteria: ["Elaboration", "Pace and pauses", "Intelligibility, rhythm and intonation", "Grammar and vocabulary"].map((name) => ({
    name,
    band: 4,
    comment: "설명 ".repeat(60),
  })),
  strengths: ["좋은 점 하나", "좋은 점 둘", "좋은 점 셋"],
  improvements: ["고칠 점 하나", "고칠 점 둘", "고칠 점 셋", "고칠 점 넷"],
  corrections: Array.from({ length: 8 }, (_, i) => ({ original: `wrong ${i}`, suggestion: `right ${i}`, note: "이유" })),
};

async function storeEntries(setId: number): Promise<void> {
  const db = await getDatabase();
  const [{ id: passageId }] = await db.select<{ id: number }>("SELECT id FROM passage WHERE test_id = $1 ORDER BY ord LIMIT 1", [setId]);
  for (let i = 0; i < entryCount; i++) {
    const id = await addPracticeEntry(passageId, `My answer number ${i} `.repeat(10).trim(), 40, 45);
    await saveEntryFeedback(id, "gemini", "gemini-bench", feedback);
  }
}

async function timeOpen(setId: number): Promise<number> {
  const ms = await timeOpenOnClick(
    createElement(TaskPlayer, { testId: setId, onExit: () => {} }),
    (container) => container.querySelectorAll(".entry").length >= entryCount && container.querySelector(".task-col") !== null,
  );
  await waitForSaves();
  return ms;
}

/** 60 s of a 440 Hz tone at 48 kHz in the worklet's 128-frame blocks. */
function capturedMinute(): Float32Array[] {
  const rate = 48_000;
  const blocks: Float32Array[] = [];
  for (let start = 0; start < 60 * rate; start += 128) {
    const block = new Float32Array(128);
    for (let i = 0; i < 128; i++) block[i] = 0.3 * Math.sin((2 * Math.PI * 440 * (start + i)) / rate);
    blocks.push(block);
  }
  return blocks;
}

async function timeConversions(blocks: Float32Array[]): Promise<{ ms: number; wav: Uint8Array }> {
  const times: number[] = [];
  let wav: Uint8Array = new Uint8Array();
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    wav = (await toMonoWav(blocks, 48_000)).wav;
    times.push(performance.now() - start);
  }
  return { ms: median(times), wav };
}

/**
 * The recorder's submit up to the evaluation request: archive, entry, list,
 * settings, key check, request. `arrivalMs` ends when the loopback server had
 * the whole request (its wall clock, sent back in the reply), `replyMs` when
 * the reply was back.
 */
async function timeSubmit(setId: number, passageId: number, wav: Uint8Array): Promise<{ arrivalMs: number; replyMs: number }> {
  const startedAt = performance.timeOrigin + performance.now();
  const start = performance.now();
  const name = await saveRecordingAudio(wav);
  await addPracticeEntry(passageId, untranscribedBody, 0, 60, name);
  // As the page does it: the list and the key check beside the request.
  const listed = listPracticeEntries(setId);
  const settings = loadAiSettings();
  const request = sendRecordingToAi(settings.speechModel.trim(), speakingRaterPrompt, speakingTaskPrompt("Interview 1", "Say something."), name);
  if (!(await hasGeminiKey())) throw new Error("no Gemini key in the bench keyring");
  const reply = await request;
  await listed;
  const replyMs = performance.now() - start;
  const { arrivedAtMs } = JSON.parse(reply.text) as { arrivedAtMs: number };
  return { arrivalMs: arrivedAtMs - startedAt, replyMs };
}

/**
 * openMs: click to the first task and its 200 entries on screen (median of 5).
 * toMonoWavMs: 60 s at 48 kHz to a 16 kHz WAV (median of 5).
 * saveRecordingMs: `save_recording` of that WAV alone; submitMs: the submit
 * road until the whole request has arrived at the loopback server;
 * submitExtraMs: their difference; submitReplyMs: the submit road until the
 * server's reply is back (medians of 5, same run).
 */
export async function run(): Promise<Record<string, number>> {
  const setId = await saveSet(benchSet(), "shared");
  try {
    await storeEntries(setId);
    const opens: number[] = [];
    for (let i = 0; i < runs; i++) opens.push(await timeOpen(setId));
    const { ms: toMonoWavMs, wav } = await timeConversions(capturedMinute());

    await invoke("ai_set_key", { provider: "gemini", key: "bench-key" });
    const db = await getDatabase();
    const [{ id: passageId }] = await db.select<{ id: number }>("SELECT id FROM passage WHERE test_id = $1 ORDER BY ord LIMIT 1", [setId]);
    const saves: number[] = [];
    const submits: number[] = [];
    const replies: number[] = [];
    for (let i = 0; i < runs; i++) {
      // Each run's bytes differ, so the archive never finds the file already stored.
      const alone = wav.slice();
      alone[44] = (2 * i) & 0xff;
      let start = performance.now();
      await saveRecordingAudio(alone);
      saves.push(performance.now() - start);
      const submitted = wav.slice();
      submitted[44] = (2 * i + 1) & 0xff;
      const { arrivalMs, replyMs } = await timeSubmit(setId, passageId, submitted);
      submits.push(arrivalMs);
      replies.push(replyMs);
    }
    return {
      openMs: median(opens),
      openMaxMs: Math.max(...opens),
      toMonoWavMs,
      saveRecordingMs: median(saves),
      submitMs: median(submits),
      submitExtraMs: median(submits) - median(saves),
      submitReplyMs: median(replies),
    };
  } finally {
    await deleteSet(setId);
  }
}
