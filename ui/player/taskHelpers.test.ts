import { describe, expect, it } from "vitest";
import { raterSystemPrompt, scaleInstruction, scoringGuides } from "../ai/feedback";
import {
  countAnswerWords,
  extractTranscript,
  formatMinSec,
  formatMmSs,
  isInterviewTask,
  isListenAndRepeatTask,
  recordingLimitSeconds,
  speakingRaterPrompt,
  speakingTaskPrompt,
  taskHint,
} from "./taskHelpers";
import { encodeWav } from "./wav";

describe("task kinds by title", () => {
  it.each([
    ["Listen and Repeat 3", true, false, 15],
    ["listen and repeat", true, false, 15],
    ["Listen and Repeater", false, false, 60],
    ["Listen and repeat: the library", true, false, 15],
    ["Interview 1", false, true, 45],
    ["INTERVIEW", false, true, 45],
    ["Interviewing a friend", false, false, 60],
    ["Describe your town", false, false, 60],
    ["", false, false, 60],
  ] as const)("%j", (title, repeat, interview, limit) => {
    expect(isListenAndRepeatTask(title)).toBe(repeat);
    expect(isInterviewTask(title)).toBe(interview);
    expect(recordingLimitSeconds(title)).toBe(limit);
  });

  it.each([
    ["writing", "Write an Email", "7분 · 요구 사항 3가지 모두 쓰기"],
    ["writing", "Academic Discussion", "10분 · 100단어 이상 권장"],
    ["speaking", "Interview 2", "준비 없음 · 45초 답변"],
    ["speaking", "Listen and Repeat 1", "한 번 듣고 그대로 따라 말하기"],
    ["writing", "Summary", "시간을 재며 쓰기"],
    ["speaking", null, "듣고 바로 답하기"],
  ] as const)("hint of %s · %s", (kind, title, hint) => {
    expect(taskHint(kind, title)).toBe(hint);
  });
});

describe("counts and times", () => {
  it.each([
    ["", 0],
    ["   \n\t ", 0],
    ["one", 1],
    ["  two   words\nthree\tfour ", 4],
  ])("countAnswerWords(%j) = %i", (text, n) => {
    expect(countAnswerWords(text)).toBe(n);
  });

  it.each([
    [0, "00:00", "0:00"],
    [45, "00:45", "0:45"],
    [60, "01:00", "1:00"],
    [605, "10:05", "10:05"],
  ])("%i s → %s and %s", (seconds, mmss, minsec) => {
    expect(formatMmSs(seconds)).toBe(mmss);
    expect(formatMinSec(seconds)).toBe(minsec);
  });
});

describe("spoken-answer prompts", () => {
  it("adds the transcript and audio lines to the rater prompt", () => {
    expect(speakingRaterPrompt.startsWith(raterSystemPrompt + "\nYou are given the learner's own recording.")).toBe(true);
    expect(speakingRaterPrompt.endsWith("\nScore every criterion from the audio, pace, pauses and intelligibility included.")).toBe(true);
    expect(speakingRaterPrompt.split("\n")).toHaveLength(9);
  });

  it.each([
    ["Listen and Repeat 2", "TOEFL iBT Speaking · Listen and Repeat 2.", "Criteria: Accuracy of repetition; Intelligibility.", scoringGuides.repeat],
    ["", "TOEFL iBT Speaking.", "Criteria: Elaboration; Pace and pauses; Intelligibility, rhythm and intonation; Grammar and vocabulary.", scoringGuides.interview],
  ])("task prompt for %j", (title, heading, criteria, guide) => {
    expect(speakingTaskPrompt(title, "\n The bus leaves at noon. \n")).toBe(
      [
        heading,
        criteria,
        guide,
        scaleInstruction,
        "The recording is the learner's answer to this task (for Listen and Repeat, the sentence to repeat):",
        "<task>",
        "The bus leaves at noon.",
        "</task>",
      ].join("\n"),
    );
  });

  it.each([
    ['Sure! {"transcript": "  um, the bus leaves  ", "overall": 4} done', "um, the bus leaves"],
    ['{"overall": 4}', ""],
    ['{"transcript": 5}', ""],
    ['{"transcript": "x"', ""],
    ["{transcript: 'x'}", ""],
    ["no object", ""],
  ])("extractTranscript(%j)", (reply, transcript) => {
    expect(extractTranscript(reply)).toBe(transcript);
  });
});

describe("encodeWav", () => {
  it("writes the 44-byte mono 16-bit header", () => {
    const bytes = encodeWav(new Float32Array(3), 16000);
    const view = new DataView(bytes.buffer);
    const ascii = (at: number) => String.fromCharCode(...bytes.slice(at, at + 4));
    expect(bytes.length).toBe(50);
    expect([ascii(0), ascii(8), ascii(12), ascii(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect([view.getUint32(4, true), view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true)]).toEqual([42, 16, 1, 1]);
    expect([view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true)]).toEqual([16000, 32000, 2, 16]);
    expect(view.getUint32(40, true)).toBe(6);
  });

  it("clamps and truncates samples toward zero", () => {
    const input = [-1, 1, 1.5, -2, 0, 0.5, -0.5, 0.99999];
    const bytes = encodeWav(Float32Array.from(input), 8000);
    const view = new DataView(bytes.buffer);
    const samples = input.map((_, i) => view.getInt16(44 + 2 * i, true));
    expect(samples).toEqual([-32768, 32767, 32767, -32768, 0, 16383, -16384, 32766]);
  });
});
