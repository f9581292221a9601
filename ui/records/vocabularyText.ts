// Small helpers of the vocabulary screens.
import { productProfile } from "../common/productProfile";
import { speakWord } from "../data/dictionary";

/** Speaks a saved word in the product's speech language. */
export function pronounceWord(word: string): void {
  speakWord(word, productProfile.speechLang);
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** The sentence with the word and its inflections hidden: a stem of the word (its last letter off when it is longer than 4) and what follows it. */
export function blankWordInContext(sentence: string, word: string): string {
  const stem = word.length > 4 ? word.slice(0, -1) : word;
  if (!stem) return sentence;
  return sentence.replace(new RegExp(`\\b${escapeRegExp(stem)}\\w*`, "gi"), "_____");
}
