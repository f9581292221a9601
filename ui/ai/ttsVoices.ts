// The Gemini prebuilt voices the program speaks with, by gender, each list in
// its order of preference.
export const ttsVoices = {
  female: ["Kore", "Leda", "Aoede", "Zephyr"],
  male: ["Puck", "Charon", "Fenrir", "Orus"],
} as const satisfies Record<"female" | "male", readonly string[]>;

export type TtsGender = keyof typeof ttsVoices;

/** One turn of a speech script. */
export interface TtsTurn {
  speaker: string;
  text: string;
}
