// Speech synthesis through the core: a script of one or two speakers becomes
// an archived MP3.
import { invoke } from "../data/bridge";
import type { TtsTurn } from "./ttsVoices";

export interface TtsReply {
  /** Archived audio name of the MP3. */
  name: string;
  /** Length of the synthesised audio in seconds. */
  duration: number;
  /** Always the empty text. */
  words: string;
}

/** Speaks `turns` with the Gemini speech `model`, each speaker with its voice from `voices`. */
export function synthesizeSpeech(model: string, turns: readonly TtsTurn[], voices: Record<string, string>): Promise<TtsReply> {
  return invoke<TtsReply>("ai_tts", { req: { model, turns, voices } });
}
