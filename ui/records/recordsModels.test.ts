import { describe, expect, it } from "vitest";
import type { VocabWord } from "../data/vocabulary";
import { flashcardsReducer, initialFlashcards } from "./flashcardsModel";
import { notesReducer, initialNotes } from "./notesModel";
import { filterWords } from "./VocabularyList";
import { blankWordInContext } from "./vocabularyText";

const card = (id: number, word: string, meaning = "뜻"): VocabWord => ({
  id,
  word,
  meaning,
  context: null,
  testId: null,
  testTitle: null,
  ai: null,
  intervalDays: 3,
  reviewDue: "2026-01-01 00:00:00",
  createdAt: "2026-01-01 00:00:00",
});

describe("blankWordInContext", () => {
  it.each([
    ["a long word and its inflections (stem without the last letter)", "It declined, and declining is a decline.", "decline", "It _____, and _____ is a _____."],
    ["a 4-letter word whole, with what follows it", "The cat saw cats in a catalog; a bobcat too.", "cat", "The _____ saw _____ in a _____; a bobcat too."],
    ["any case, a stem taken literally", "Price (x) rose. PRICES fell.", "price", "_____ (x) rose. _____ fell."],
    ["a word whose stem holds pattern characters", "C++ is old; c+ too.", "c++", "_____ is old; c+ too."],
  ])("%s", (_name, sentence, word, expected) => {
    expect(blankWordInContext(sentence, word)).toBe(expected);
  });
});

describe("flash-card round", () => {
  const loaded = flashcardsReducer(initialFlashcards, { type: "loaded", cards: [card(1, "a"), card(2, "b")] });

  it("sends an unknown card to the end with its interval cleared; a known one leaves", () => {
    const unknown = flashcardsReducer(flashcardsReducer(loaded, { type: "reveal" }), { type: "answered", known: false });
    expect(unknown.cards?.map((c) => [c.id, c.intervalDays])).toEqual([
      [2, 3],
      [1, null],
    ]);
    expect(unknown).toMatchObject({ revealed: false, reviewed: 1 });
    const known = flashcardsReducer(unknown, { type: "answered", known: true });
    expect(known.cards?.map((c) => c.id)).toEqual([1]);
    expect(known.reviewed).toBe(2);
  });

  it("keeps a card whose review failed, counts nothing and shows the error", () => {
    const revealed = flashcardsReducer(flashcardsReducer(loaded, { type: "reveal" }), { type: "answering" });
    expect(revealed.saving).toBe(true);
    const failed = flashcardsReducer(revealed, { type: "answerFailed", error: "database is locked" });
    expect(failed).toMatchObject({ cards: loaded.cards, reviewed: 0, saving: false, revealed: true, error: "database is locked" });
    expect(flashcardsReducer(failed, { type: "answering" }).error).toBeNull();
  });
});

describe("notes tab state", () => {
  it("tracks each row's running write separately", () => {
    let state = notesReducer(initialNotes, { type: "busy", questionId: 4, value: true });
    state = notesReducer(state, { type: "busy", questionId: 5, value: true });
    state = notesReducer(state, { type: "busy", questionId: 4, value: false });
    expect(state.busy).toEqual([5]);
  });

  it("keeps a failed write's error until the next write starts", () => {
    let state = notesReducer(initialNotes, { type: "busy", questionId: 4, value: true });
    state = notesReducer(state, { type: "writeFailed", error: "database is locked" });
    state = notesReducer(state, { type: "busy", questionId: 4, value: false });
    expect(state.error).toBe("database is locked");
    expect(notesReducer(state, { type: "busy", questionId: 5, value: true }).error).toBeNull();
  });
});

describe("filterWords", () => {
  const words = [card(1, "decline", "감소하다"), card(2, "erode", "Wear away")];
  it.each([
    ["", [1, 2]],
    ["  DECL ", [1]],
    ["wear", [2]],
    ["감소", [1]],
    ["zzz", []],
  ])("query %j", (query, ids) => {
    expect(filterWords(words, query).map((w) => w.id)).toEqual(ids);
  });
});
