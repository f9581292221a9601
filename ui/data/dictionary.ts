// The built-in English-Korean dictionary: loading the shipped file, reducing a
// selected form to candidate headwords, looking them up, reading the learner's
// selection with its sentence, and speaking a word.
import { DictionaryText, type RawSense } from "./dictionaryText";

/** One sense of a headword as the file stores it: part of speech, IPA, glosses, example. */
export interface DictSense {
  pos: string;
  ipa: string;
  glosses: string[];
  example: string;
}

export interface DictEntry {
  /** The headword that matched (possibly the base form of the selected word). */
  word: string;
  senses: DictSense[];
}

export interface SelectionRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface WordSelection {
  word: string;
  sentence: string | null;
  testId: number | null;
  rect: SelectionRect;
}

/** The loaded dictionary: one object that finds a headword's senses in the file's text. */
export type Dictionary = DictionaryText;

export const dictionaryPath = "/dict/en-ko.json";
export const dictionarySourceUrl = "https://en.wiktionary.org";
export const dictionaryAttribution = `위키낱말사전(${dictionarySourceUrl}) · CC BY-SA 4.0`;
export const dictionaryLoadError = "사전 파일을 불러오지 못했습니다.";

let dictionary: Promise<Dictionary> | null = null;
/** The dictionary once its load has succeeded, for look-ups that need not wait. */
let loaded: Dictionary | null = null;

/** Fetches and parses the file, every call anew; `loadDictionary` keeps its result. */
export async function fetchDictionary(): Promise<Dictionary> {
  const response = await fetch(dictionaryPath);
  if (!response.ok) throw new Error(dictionaryLoadError);
  // The web view hands over the bytes faster than a decoded text; decoding them here is cheap.
  return DictionaryText.parse(new Uint8Array(await response.arrayBuffer()), dictionaryLoadError);
}

/** The dictionary, fetched once per page life; a failed load is forgotten so the next call fetches again. */
export function loadDictionary(): Promise<Dictionary> {
  if (!dictionary) {
    const loading = fetchDictionary();
    dictionary = loading;
    loading.then(
      (value) => (loaded = value),
      () => {
        if (dictionary === loading) dictionary = null;
      },
    );
  }
  return dictionary;
}

/** Starts loading in the background; a failure is left for the next look-up to report. */
export function preloadDictionary(): void {
  loadDictionary().catch(() => {});
}

const irregularBases: Record<string, string[]> = {
  be: ["am", "is", "are", "was", "were", "been", "being"],
  have: ["has", "had", "having"],
  do: ["does", "did", "done"],
  say: ["said"],
  make: ["made"],
  go: ["went", "gone"],
  take: ["took", "taken"],
  come: ["came"],
  see: ["saw", "seen"],
  know: ["knew", "known"],
  get: ["got", "gotten"],
  give: ["gave", "given"],
  find: ["found"],
  think: ["thought"],
  tell: ["told"],
  become: ["became"],
  leave: ["left"],
  feel: ["felt"],
  bring: ["brought"],
  begin: ["began", "begun"],
  keep: ["kept"],
  hold: ["held"],
  write: ["wrote", "written"],
  stand: ["stood"],
  hear: ["heard"],
  mean: ["meant"],
  meet: ["met"],
  run: ["ran"],
  pay: ["paid"],
  sit: ["sat"],
  speak: ["spoke", "spoken"],
  lie: ["lay", "lain"],
  lead: ["led"],
  grow: ["grew", "grown"],
  lose: ["lost"],
  fall: ["fell", "fallen"],
  send: ["sent"],
  build: ["built"],
  understand: ["understood"],
  draw: ["drew", "drawn"],
  break: ["broke", "broken"],
  spend: ["spent"],
  rise: ["rose", "risen"],
  drive: ["drove", "driven"],
  buy: ["bought"],
  wear: ["wore", "worn"],
  choose: ["chose", "chosen"],
  seek: ["sought"],
  throw: ["threw", "thrown"],
  catch: ["caught"],
  deal: ["dealt"],
  win: ["won"],
  fight: ["fought"],
  teach: ["taught"],
  eat: ["ate", "eaten"],
  fly: ["flew", "flown"],
  forget: ["forgot", "forgotten"],
  hide: ["hid", "hidden"],
  shake: ["shook", "shaken"],
  sell: ["sold"],
  sleep: ["slept"],
  steal: ["stole", "stolen"],
  strike: ["struck"],
  swim: ["swam", "swum"],
  wake: ["woke", "woken"],
  bear: ["bore", "borne"],
  feed: ["fed"],
  flee: ["fled"],
  freeze: ["froze", "frozen"],
  lay: ["laid"],
  lend: ["lent"],
  ride: ["rode", "ridden"],
  ring: ["rang", "rung"],
  sing: ["sang", "sung"],
  sink: ["sank", "sunk"],
  spring: ["sprang", "sprung"],
  stick: ["stuck"],
  sting: ["stung"],
  swear: ["swore", "sworn"],
  tear: ["tore", "torn"],
  undertake: ["undertook", "undertaken"],
  withdraw: ["withdrew", "withdrawn"],
  child: ["children"],
  man: ["men"],
  woman: ["women"],
  person: ["people"],
  foot: ["feet"],
  tooth: ["teeth"],
  mouse: ["mice"],
  goose: ["geese"],
  life: ["lives"],
  wife: ["wives"],
  knife: ["knives"],
  leaf: ["leaves"],
  half: ["halves"],
  self: ["selves"],
  analysis: ["analyses"],
  hypothesis: ["hypotheses"],
  crisis: ["crises"],
  thesis: ["theses"],
  phenomenon: ["phenomena"],
  criterion: ["criteria"],
  datum: ["data"],
  medium: ["media"],
  good: ["better", "best"],
  bad: ["worse", "worst"],
  little: ["less", "least"],
  many: ["more", "most"],
  far: ["further", "farther"],
};

/** Irregular form → base word. "lay" is listed under both lie and lay; the form maps to lie. */
export const irregularForms: ReadonlyMap<string, string> = (() => {
  const forms = new Map<string, string>();
  for (const [base, list] of Object.entries(irregularBases)) {
    for (const form of list) if (!forms.has(form)) forms.set(form, base);
  }
  return forms;
})();

export const spellingSwaps: readonly (readonly [string, string])[] = [
  ["our", "or"],
  ["ours", "ors"],
  ["ise", "ize"],
  ["ised", "ized"],
  ["ising", "izing"],
  ["isation", "ization"],
  ["yse", "yze"],
  ["tre", "ter"],
  ["ogue", "og"],
  ["ence", "ense"],
  ["lled", "led"],
  ["lling", "ling"],
  ["or", "our"],
  ["ize", "ise"],
];

const possessive = /['’]s$/;

function undouble(text: string): string | undefined {
  const n = text.length;
  if (n < 2) return undefined;
  const last = text[n - 1];
  return last === text[n - 2] && !"aeiou".includes(last) && /[a-z]/.test(last) ? text.slice(0, -1) : undefined;
}

/** Candidate suffix removals in rule order; each entry gives the candidates for a matching ending. */
const suffixRules: readonly { applies: (t: string) => boolean; candidates: (t: string) => (string | undefined)[] }[] = [
  { applies: (t) => t.endsWith("ies"), candidates: (t) => [t.slice(0, -3) + "y"] },
  { applies: (t) => t.endsWith("es"), candidates: (t) => [t.slice(0, -2)] },
  { applies: (t) => t.endsWith("s") && !t.endsWith("ss"), candidates: (t) => [t.slice(0, -1)] },
  { applies: (t) => t.endsWith("ied"), candidates: (t) => [t.slice(0, -3) + "y"] },
  { applies: (t) => t.endsWith("ed"), candidates: (t) => [t.slice(0, -2), t.slice(0, -1), undouble(t.slice(0, -2))] },
  { applies: (t) => t.endsWith("ing"), candidates: (t) => [t.slice(0, -3), t.slice(0, -3) + "e", undouble(t.slice(0, -3))] },
  { applies: (t) => t.endsWith("ier"), candidates: (t) => [t.slice(0, -3) + "y"] },
  { applies: (t) => t.endsWith("iest"), candidates: (t) => [t.slice(0, -4) + "y"] },
  { applies: (t) => t.endsWith("er"), candidates: (t) => [t.slice(0, -2), t.slice(0, -1), undouble(t.slice(0, -2))] },
  { applies: (t) => t.endsWith("est"), candidates: (t) => [t.slice(0, -3), t.slice(0, -2)] },
  { applies: (t) => t.endsWith("ily"), candidates: (t) => [t.slice(0, -3) + "y"] },
  { applies: (t) => t.endsWith("ly"), candidates: (t) => [t.slice(0, -2)] },
];

const plainWord = /^[a-z-]+$/;

function normalForm(word: string): string {
  const lower = word.toLowerCase();
  // Most selections are plain lower-case words: no possessive or stray characters to strip.
  if (plainWord.test(lower)) return lower;
  return lower.replace(possessive, "").replace(/[^a-z-]/g, "");
}

/** The headwords a form may come from, most literal first. */
export function lemmaCandidates(word: string): string[] {
  const t = normalForm(word);
  if (!t) return [];
  const list = [t];
  const add = (candidate: string | undefined) => {
    if (candidate && candidate.length >= 2 && !list.includes(candidate)) list.push(candidate);
  };
  add(irregularForms.get(t));
  for (const rule of suffixRules) {
    if (rule.applies(t)) rule.candidates(t).forEach(add);
  }
  for (const candidate of [...list]) {
    for (const [ending, replacement] of spellingSwaps) {
      if (candidate.endsWith(ending)) add(candidate.slice(0, -ending.length) + replacement);
    }
  }
  return list;
}

function senseOf(raw: RawSense): DictSense {
  const [pos, ipa, glosses, example] = raw;
  return { pos, ipa, glosses, example };
}

/** The entry of the first candidate that is a headword, against an already loaded dictionary. */
export function findEntry(dict: Dictionary, word: string): DictEntry | null {
  for (const candidate of lemmaCandidates(word)) {
    const senses = dict.senses(candidate);
    if (senses) return { word: candidate, senses: senses.map(senseOf) };
  }
  return null;
}

export function lookupWord(word: string): Promise<DictEntry | null> {
  return loaded ? Promise.resolve(findEntry(loaded, word)) : loadDictionary().then((dict) => findEntry(dict, word));
}

/** The entry at once when the dictionary is loaded already; undefined while it is not. */
export function lookupLoaded(word: string): DictEntry | null | undefined {
  return loaded ? findEntry(loaded, word) : undefined;
}

/** The IPA as shown between one pair of slashes, whether or not the stored value has its own. */
export function ipaText(ipa: string): string {
  const bare = ipa.trim().replace(/^\/+|\/+$/g, "");
  return bare ? `/${bare}/` : "";
}

const sentenceEndBefore = /[.!?]\s+/g;

/** The sentence of the text that holds the position, white space collapsed, at most 400 characters. */
export function sentenceAround(text: string, position: number): string {
  let start = 0;
  sentenceEndBefore.lastIndex = 0;
  for (let m = sentenceEndBefore.exec(text); m && m.index < position; m = sentenceEndBefore.exec(text)) {
    const after = m.index + m[0].length;
    if (after <= position) start = after;
  }
  let end = text.length;
  const endAfter = /[.!?](?=\s|$)/g;
  endAfter.lastIndex = Math.max(0, position);
  const m = endAfter.exec(text);
  if (m) end = m.index + 1;
  return text.slice(start, end).replace(/\s+/g, " ").trim().slice(0, 400);
}

const selectedWord = /^[A-Za-z][A-Za-z'’-]{0,39}$/;

function isTextField(element: Element | null): boolean {
  if (!element) return false;
  const tag = element.tagName;
  return tag === "TEXTAREA" || tag === "INPUT";
}

/**
 * The attribute that gives an element's whole word for the sentence around a
 * selection: a Complete the Words blank shows only the start of its word and an
 * input, and counts as the word with its answer filled in.
 */
export const filledWordAttribute = "data-filled";

const elementNode = 1;
const textNode = 3;

/**
 * The text of a block as the sentence reader takes it (each element with
 * `filledWordAttribute` as that word) and where the point (container, offset)
 * of a selection's start falls in it.
 */
export function blockTextAt(block: Node, container: Node, offset: number): { text: string; position: number } {
  let text = "";
  let position = -1;
  const walk = (node: Node): void => {
    if (node.nodeType === textNode) {
      if (node === container) position = text.length + offset;
      text += node.nodeValue ?? "";
      return;
    }
    if (node.nodeType !== elementNode) return;
    const filled = (node as Element).getAttribute(filledWordAttribute);
    if (filled !== null) {
      if (node === container || node.contains(container)) position = text.length;
      text += filled;
      return;
    }
    node.childNodes.forEach((child, index) => {
      if (node === container && index === offset) position = text.length;
      walk(child);
    });
    if (node === container && offset >= node.childNodes.length) position = text.length;
  };
  walk(block);
  return { text, position: Math.max(0, position) };
}

function blockSentence(block: Element, range: Range): string | null {
  try {
    const { text, position } = blockTextAt(block, range.startContainer, range.startOffset);
    return sentenceAround(text, position) || null;
  } catch {
    return null;
  }
}

function rectOf(range: Range): SelectionRect {
  const r = range.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}

/** The learner's current selection as a word to look up, or null when it is not one (or look-up is off there). */
export function readSelection(): WordSelection | null {
  try {
    if (isTextField(document.activeElement)) return null;
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    const range = selection.getRangeAt(0);
    const word = selection.toString().trim().replace(possessive, "");
    if (!selectedWord.test(word)) return null;
    const start = range.startContainer;
    const anchor = start.nodeType === Node.ELEMENT_NODE ? (start as Element) : start.parentElement;
    const zone = anchor?.closest(".lookup-zone");
    if (!anchor || !zone || zone.closest('[data-exam="on"]')) return null;
    const block = anchor.closest("p, li, div, td") ?? zone;
    const id = Number(zone.getAttribute("data-test-id"));
    const testId = zone.hasAttribute("data-test-id") && Number.isFinite(id) && id !== 0 ? id : null;
    return { word, sentence: blockSentence(block, range), testId, rect: rectOf(range) };
  } catch {
    return null;
  }
}

export interface SpeechEvents {
  onStart?: () => void;
  onEnd?: () => void;
  onError?: () => void;
}

/** Speaks the word with the page's speech synthesis, cancelling any speech in progress. */
export function speakWord(word: string, lang: string, events: SpeechEvents = {}): boolean {
  const synth = globalThis.speechSynthesis;
  if (!synth || typeof SpeechSynthesisUtterance === "undefined") return false;
  synth.cancel();
  const utterance = new SpeechSynthesisUtterance(word);
  utterance.lang = lang;
  utterance.rate = 0.9;
  // Handlers go on before speaking: an engine may report the start at once.
  if (events.onStart) utterance.onstart = events.onStart;
  if (events.onEnd) utterance.onend = events.onEnd;
  if (events.onError) utterance.onerror = events.onError;
  synth.speak(utterance);
  return true;
}
