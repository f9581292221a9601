// Speech synthesis through the core's Gemini client.
import { invoke } from "../data/bridge";
import type { TtsTurn } from "./ttsVoices";

export interface TtsReply {
  /** Archived audio name of the MP3. */
  name: string;
  /** Length in seconds. */
  duration: number;
  words: string;
}

export function synthesizeSpeech(model: string, turns: readonly TtsTurn[], voices: Record<string, string>): Promise<TtsReply> {
  return invoke<TtsReply>("ai_tts", { req: { model, turns, voices } });
}
