// Small pure rules of the task player: task kinds by title, recording limits,
// hints, word counts, time formats and the prompts of a spoken answer.
import { audioFeedbackGuide, jsonSpan, raterSystemPrompt } from "../ai/feedback";
import { parseDbTime } from "../data/format";
import { wordCount } from "../data/entries";

export const recordingSampleRate = 16_000;

export const speechSetupMissingText =
  "녹음을 평가하려면 Gemini 키와 음성 모델이 필요합니다. 설정 › AI › 음성에서 저장하세요.";

/** Labels of provider values that older feedback was stored with. */
export const providerLabels: Readonly<Record<string, string>> = {
  gemini: "Google Gemini",
  anthropic: "Anthropic (Claude)",
  openai: "OpenAI",
  compatible: "OpenAI 호환",
};

export function isInterviewTask(title: string | null | undefined): boolean {
  return /^interview\b/i.test(title ?? "");
}

export function isListenAndRepeatTask(title: string | null | undefined): boolean {
  return /^listen and repeat\b/i.test(title ?? "");
}

export function recordingLimitSeconds(title: string | null | undefined): number {
  if (isInterviewTask(title)) return 45;
  if (isListenAndRepeatTask(title)) return 15;
  return 60;
}

export function taskHint(kind: string, title: string | null | undefined): string {
  const lower = (title ?? "").toLowerCase();
  if (lower.includes("email")) return "7분 · 요구 사항 3가지 모두 쓰기";
  if (lower.includes("discussion")) return "10분 · 100단어 이상 권장";
  if (isInterviewTask(title)) return "준비 없음 · 45초 답변";
  if (isListenAndRepeatTask(title)) return "한 번 듣고 그대로 따라 말하기";
  return kind === "speaking" ? "듣고 바로 답하기" : "시간을 재며 쓰기";
}

/** White-space separated tokens of the trimmed text; 0 for blank text. */
export const countAnswerWords = wordCount;

const two = (n: number) => String(n).padStart(2, "0");

/** "MM:SS", both parts two digits. */
export function formatMmSs(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${two(Math.floor(s / 60))}:${two(s % 60)}`;
}

/** "M:SS": minutes unpadded (0:45, 1:00). */
export function formatMinSec(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${two(s % 60)}`;
}

/** A database UTC time as local Korean date and time; the text unchanged when it does not parse. */
export function formatDbTime(text: string): string {
  const moment = parseDbTime(text);
  return moment ? moment.toLocaleString("ko-KR") : text;
}

export const speakingRaterPrompt = [
  raterSystemPrompt,
  [
    'You are given the learner\'s own recording. Add a "transcript" field with what the learner actually said, verbatim in English (keep hesitations such as "um" and self-corrections).',
    "Score every criterion from the audio, pace, pauses and intelligibility included.",
  ].join("\n"),
].join("\n");

export function speakingTaskPrompt(title: string, taskText: string): string {
  const { criteria, guide } = audioFeedbackGuide(title);
  return [
    `TOEFL iBT Speaking${title !== "" ? ` · ${title}` : ""}.`,
    `Criteria: ${criteria.join("; ")}.`,
    guide,
    "The recording is the learner's answer to this task (for Listen and Repeat, the sentence to repeat):",
    "<task>",
    taskText.trim(),
    "</task>",
  ].join("\n");
}

/** The reply's "transcript", trimmed; "" when the reply holds none. */
export function extractTranscript(reply: string): string {
  const span = jsonSpan(reply);
  if (span === null) return "";
  try {
    const value: unknown = JSON.parse(span);
    const transcript = (value as { transcript?: unknown } | null)?.transcript;
    return typeof transcript === "string" ? transcript.trim() : "";
  } catch {
    return "";
  }
}
