// Recordings to the audio archive and to the Gemini speech model, typed answers
// to the learner's text AI; each returns the feedback to store.
import { aiComplete, hasGeminiKey, type CompleteReply } from "../ai/client";
import { feedbackPrompt, parseFeedbackOrThrow, raterSystemPrompt, type AiFeedback } from "../ai/feedback";
import type { AiSettings } from "../ai/settings";
import { invoke } from "../data/bridge";
import { extractTranscript, speakingRaterPrompt, speakingTaskPrompt, speechSetupMissingText } from "./taskHelpers";

/** Stores a WAV in the audio archive and returns its archived name. */
export function saveRecordingAudio(wav: Uint8Array): Promise<string> {
  // An ArrayBuffer body: a Blob body would crash the window's scheme handler.
  return invoke<string>("save_recording", wav.slice().buffer);
}

export function sendRecordingToAi(model: string, system: string, prompt: string, name: string): Promise<CompleteReply> {
  return invoke<CompleteReply>("ai_audio", { req: { provider: "gemini", model, system, prompt, name } });
}

export interface RecordingEvaluation {
  transcript: string;
  feedback: AiFeedback;
  provider: "gemini";
  model: string;
}

export async function evaluateRecording(settings: AiSettings, audio: string, title: string, taskText: string): Promise<RecordingEvaluation> {
  const model = settings.speechModel.trim();
  if (model === "") throw new Error(speechSetupMissingText);
  // The key check and the request start together, so the request does not wait
  // a keyring round trip: without a key the core refuses before sending
  // anything, and the setup text still wins.
  const request = sendRecordingToAi(model, speakingRaterPrompt, speakingTaskPrompt(title, taskText), audio);
  // A refusal that comes before the key check ends is read below, or dropped
  // with the setup text; it is never left unhandled meanwhile.
  request.catch(() => undefined);
  if (!(await hasGeminiKey())) throw new Error(speechSetupMissingText);
  const reply = await request;
  return { transcript: extractTranscript(reply.text), feedback: parseFeedbackOrThrow(reply.text), provider: "gemini", model: reply.model };
}

export interface TypedEvaluation {
  feedback: AiFeedback;
  provider: string;
  model: string;
}

export async function evaluateTypedAnswer(
  settings: AiSettings,
  section: "writing" | "speaking",
  title: string,
  taskText: string,
  answer: string,
  words: number,
): Promise<TypedEvaluation> {
  const reply = await aiComplete(settings, raterSystemPrompt, feedbackPrompt(section, title, taskText, answer, words));
  return { feedback: parseFeedbackOrThrow(reply.text), provider: settings.provider, model: reply.model };
}
