import { describe, expect, it } from "vitest";
import type { DictEntry, WordSelection } from "../data/dictionary";
import { closedPopup, currentMeaning, displayWord, isSaved, placeCard, pronunciation, wordPopupReducer, type WordPopupState } from "./wordPopupModel";

const rect = { left: 100, top: 200, right: 160, bottom: 220, width: 60, height: 20 };
const selection = (word: string): WordSelection => ({ word, sentence: `The ${word} grew.`, testId: 7, rect });
const city: DictEntry = { word: "city", senses: [{ pos: "명사", ipa: "/ˈsɪti/", glosses: ["도시", "시내", "읍"], example: "" }] };
const help = { meaning: "대도시", explanation: "", synonyms: [], collocations: [], example: "" };

function opened(word: string): WordPopupState {
  return wordPopupReducer(closedPopup, { type: "open", selection: selection(word) });
}

describe("word pop-up state", () => {
  it("drops answers of an earlier opening and of a closed card", () => {
    const first = opened("Cities");
    const second = wordPopupReducer(first, { type: "open", selection: selection("rivers") });
    expect(wordPopupReducer(second, { type: "entry", token: first.token, entry: city })).toBe(second);
    expect(wordPopupReducer(second, { type: "helpDone", token: first.token, help })).toBe(second);

    const asking = wordPopupReducer(second, { type: "helpStart", token: second.token });
    const closed = wordPopupReducer(asking, { type: "close" });
    expect(closed.selection).toBeNull();
    expect(wordPopupReducer(closed, { type: "helpDone", token: second.token, help })).toBe(closed);
    const third = wordPopupReducer(closed, { type: "open", selection: selection("lake") });
    expect(wordPopupReducer(third, { type: "helpDone", token: second.token, help }).help).toBeNull();
  });

  it("shows the headword, the first two glosses, then the AI meaning once there is help", () => {
    let state = opened("Cities");
    expect(displayWord(state)).toBe("cities");
    expect(currentMeaning(state)).toBe("");
    state = wordPopupReducer(state, { type: "entry", token: state.token, entry: city });
    expect(displayWord(state)).toBe("city");
    expect(currentMeaning(state)).toBe("도시; 시내");
    expect(pronunciation(state.entry)).toBe("/ˈsɪti/");
    state = wordPopupReducer(state, { type: "helpDone", token: state.token, help });
    expect(currentMeaning(state)).toBe("대도시");
  });

  it("counts as saved when either the selected form or the headword is saved", () => {
    let state = wordPopupReducer(opened("Cities"), { type: "entry", token: 1, entry: city });
    expect(isSaved(state)).toBe(false);
    expect(isSaved(wordPopupReducer(state, { type: "savedForm", token: state.token, word: "city" }))).toBe(true);
    expect(isSaved(wordPopupReducer(state, { type: "savedForm", token: state.token, word: "cities" }))).toBe(true);
    state = wordPopupReducer(state, { type: "savedForm", token: state.token, word: "town" });
    expect(isSaved(state)).toBe(false);
  });

  it("keeps the error until the next request and clears busy either way", () => {
    let state = wordPopupReducer(opened("x"), { type: "helpStart", token: 1 });
    expect(state.busy).toBe(true);
    state = wordPopupReducer(state, { type: "helpFailed", token: 1, error: "실패" });
    expect(state).toMatchObject({ busy: false, error: "실패" });
    expect(wordPopupReducer(state, { type: "helpStart", token: 1 }).error).toBeNull();
  });
});

describe("placeCard", () => {
  const card = { width: 300, height: 200 };
  const view = { width: 1200, height: 800 };
  const word = { left: 400, top: 200, right: 460, bottom: 220, width: 60, height: 20 };
  it.each([
    ["below the word, centred on it", word, { left: 280, top: 228 }],
    ["above a word near the bottom", { ...word, top: 700, bottom: 720 }, { left: 280, top: 492 }],
    ["8 pixels inside the right edge", { ...word, left: 1150, right: 1190, width: 40 }, { left: 892, top: 228 }],
    ["8 pixels inside the left edge", { ...word, left: 10, right: 50, width: 40 }, { left: 8, top: 228 }],
    ["8 pixels inside the top when it fits neither below nor above", { ...word, top: 100, bottom: 700 }, { left: 280, top: 8 }],
  ])("%s", (_name, r, expected) => {
    expect(placeCard(r, card, view)).toEqual(expected);
  });
});
