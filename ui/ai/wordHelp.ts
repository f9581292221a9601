// The AI's help with one word in its sentence: the prompts, the reply's reading
// and the request through the learner's chosen tool.
import { productProfile } from "../common/productProfile";
import type { WordHelp } from "../data/vocabulary";
import { aiComplete } from "./client";
import { replyObject, trimmedText } from "./replyObject";
import type { AiSettings } from "./settings";

export const wordHelpUnreadable = "AI 풀이를 읽지 못했습니다. 다시 시도해 주십시오.";
export const wordHelpWithoutMeaning = "AI 풀이에 뜻이 없습니다. 다시 시도해 주십시오.";

export const wordHelpSystemPrompt = [
  `You help a Korean learner preparing for ${productProfile.examName} understand one English word in context.`,
  "Reply with a single JSON object and nothing else:",
  '{"meaning": string, "explanation": string, "synonyms": [string], "collocations": [string], "example": string}',
  "- meaning: the Korean meaning that fits this sentence, short (a dictionary-style gloss).",
  "- explanation: one or two Korean sentences on the nuance or usage here (polite 합니다체).",
  `- synonyms: 2-5 English words or phrases ${productProfile.vocabPrompt.synonyms}.`,
  "- collocations: 2-4 common English collocations with it.",
  "- example: one natural English example sentence in the same sense, followed by its Korean translation in parentheses.",
].join("\n");

export function wordHelpPrompt(word: string, sentence: string | null): string {
  if (sentence) return `Word: ${word}\nSentence: ${sentence}`;
  return `Word: ${word}\n(No sentence available; use the most common ${productProfile.vocabPrompt.sense} sense.)`;
}

function textList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map(trimmedText).filter((text) => text !== "").slice(0, 5);
}

export function parseWordHelp(reply: string): WordHelp {
  const object = replyObject(reply);
  if (!object) throw new Error(wordHelpUnreadable);
  const help: WordHelp = {
    meaning: trimmedText(object.meaning),
    explanation: trimmedText(object.explanation),
    synonyms: textList(object.synonyms),
    collocations: textList(object.collocations),
    example: trimmedText(object.example),
  };
  if (!help.meaning) throw new Error(wordHelpWithoutMeaning);
  return help;
}

export async function askWordHelp(settings: AiSettings, word: string, sentence: string | null): Promise<WordHelp> {
  const reply = await aiComplete(settings, wordHelpSystemPrompt, wordHelpPrompt(word, sentence));
  return parseWordHelp(reply.text);
}
