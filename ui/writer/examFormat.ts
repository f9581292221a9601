// The set writer's built-in knowledge of the exam: the official format that
// every writer prompt quotes, module contents, CEFR ranges, difficulty mix,
// fairness and item-writing rules, text measures, the Complete the Words
// blanking rule and the rotation of answer keys. Pure functions and constants.
import type { SetSection } from "../model/set";
import type { Measure } from "./measureTypes";

export type ModuleId = "router" | "lower" | "upper";
export type AdaptiveSection = "reading" | "listening";
export type ReadingTaskId = "completeWords" | "daily" | "academic";
export type ListeningTaskId = "response" | "conversation" | "announcement" | "lecture";
export type TaskId = ReadingTaskId | ListeningTaskId;

export const moduleIds: readonly ModuleId[] = ["router", "lower", "upper"];
export const optionLetters = ["A", "B", "C", "D"] as const;

export interface ExamTask {
  section: SetSection;
  id: string;
  name: string;
  korean: string;
  description: string;
}

export interface ExamSectionFormat {
  id: SetSection;
  name: string;
  items: number;
  minutes: number;
  adaptive: boolean;
  tasks: ExamTask[];
}

const examTasks: ExamTask[] = [
  { section: "reading", id: "completeWords", name: "Complete the Words", korean: "단어 완성", description: "A short academic paragraph (about 70-100 words, about 5 sentences). The first sentence is intact; after that, the second half of every other word is removed (10 blanks) and the rest stays intact. Test takers type the missing letters." },
  { section: "reading", id: "daily", name: "Read in Daily Life", korean: "일상 지문", description: "Short real-world texts of 15-150 words (easier ones 15-50 words): signs, notices, emails, text-message chains, schedules, menus, ads, forms, receipts, social-media posts. Two or three multiple-choice questions depending on the length, on purpose, details, inference and informal language." },
  { section: "reading", id: "academic", name: "Read an Academic Passage", korean: "학술 지문", description: "An introductory university-level passage of about 200 words in 3 paragraphs, with a title. 5 multiple-choice questions in no fixed order: exactly one vocabulary in context, factual detail, main idea or the relationship between paragraphs, the author's purpose, inference, and at times a negative factual (EXCEPT/NOT) item." },
  { section: "listening", id: "response", name: "Listen and Choose a Response", korean: "응답 고르기", description: "One short spoken sentence or question (no more than six stressed syllables) in an everyday campus or social situation; choose the best reply from 4 written options." },
  { section: "listening", id: "conversation", name: "Listen to a Conversation", korean: "대화 듣기", description: "A short conversation between two people (4-9 turns, 50-100 words) on campus life or an everyday situation. 2 questions." },
  { section: "listening", id: "announcement", name: "Listen to an Announcement", korean: "공지 듣기", description: "One speaker in a classroom or at a school-related event (40-100 words): a schedule, directions, rules or an achievement. 2 questions." },
  { section: "listening", id: "lecture", name: "Listen to an Academic Talk", korean: "강의 듣기", description: "A short academic talk of 175-250 words by one speaker, in a class or on a podcast. 4 questions: the first on the main topic, one on why the speaker mentions something, and details or inference." },
  { section: "writing", id: "buildSentence", name: "Build a Sentence", korean: "문장 만들기", description: "10 items (about 6 minutes). Each shows another speaker's line; test takers put word chunks into 4-7 slots to make a grammatical reply of 4-12 words, mostly questions (including embedded questions). Some replies have words already in place, and a few items have one extra chunk that does not belong." },
  { section: "writing", id: "email", name: "Write an Email", korean: "이메일 쓰기", description: "1 item, 7 minutes. An academic or social situation of about 35-70 words, a named recipient and subject, and exactly three things the email must do; register suited to the recipient." },
  { section: "writing", id: "discussion", name: "Write for an Academic Discussion", korean: "학술 토론 쓰기", description: "1 item, 10 minutes. A professor names the course and asks an opinion question (50-80 words); two students post briefly (30-60 words each) with different views; the test taker contributes at least 100 words." },
  { section: "speaking", id: "repeat", name: "Listen and Repeat", korean: "듣고 따라 말하기", description: "7 sentences in one setting, growing in length (from about 6 to 22 syllables: two short, three medium, two long) and in structure. Test takers repeat each exactly." },
  { section: "speaking", id: "interview", name: "Take an Interview", korean: "인터뷰", description: "4 questions from a simulated interviewer on one topic (each turn 30-60 words), moving from personal facts to preferences, opinions and broader questions. About 45 seconds per answer, no preparation time." },
];

function sectionFormat(id: SetSection, name: string, items: number, minutes: number, adaptive: boolean): ExamSectionFormat {
  return { id, name, items, minutes, adaptive, tasks: examTasks.filter((t) => t.section === id) };
}

export const examFormat: readonly ExamSectionFormat[] = [
  sectionFormat("reading", "Reading", 50, 30, true),
  sectionFormat("listening", "Listening", 47, 29, true),
  sectionFormat("writing", "Writing", 12, 23, false),
  sectionFormat("speaking", "Speaking", 11, 8, false),
];

export const formatFacts: readonly string[] = [
  "Since 21 January 2026 the TOEFL iBT has a base test time of about 90 minutes (Reading about 30, Listening about 29, Writing about 23, Speaking about 8), not counting directions; ETS advises allowing about two hours for the whole test.",
  "Reading and Listening are multistage adaptive: everyone takes a first module, then an easier or harder second module depending on performance. 35 items are scored in each of the two sections; the rest are unscored tryout items.",
  "Each section is scored 1-6 in half bands aligned to CEFR levels, with an overall band; the 0-120 total is shown alongside until 2028.",
];

export interface ReadingComposition {
  completeWords: number;
  /** Question count of each daily-life text, in order. */
  daily: number[];
  academic: number;
}

export type ListeningComposition = Record<ListeningTaskId, number>;

export const moduleComposition: {
  reading: Record<ModuleId, ReadingComposition>;
  listening: Record<ModuleId, ListeningComposition>;
} = {
  reading: {
    router: { completeWords: 1, daily: [2, 3], academic: 1 },
    lower: { completeWords: 1, daily: [2, 3], academic: 0 },
    upper: { completeWords: 1, daily: [], academic: 1 },
  },
  listening: {
    router: { response: 8, conversation: 2, announcement: 2, lecture: 1 },
    lower: { response: 7, conversation: 2, announcement: 2, lecture: 0 },
    upper: { response: 3, conversation: 2, announcement: 0, lecture: 2 },
  },
};

export const readingTasks: readonly ReadingTaskId[] = ["completeWords", "daily", "academic"];
export const listeningTasks: readonly ListeningTaskId[] = ["response", "conversation", "announcement", "lecture"];

export const listeningQuestionsPerTask: Record<ListeningTaskId, number> = {
  response: 1,
  conversation: 2,
  announcement: 2,
  lecture: 4,
};

/** An academic reading text always has this many questions. */
export const academicQuestionCount = 5;
/** Blanks of one Complete the Words paragraph. */
export const completeWordsBlankCount = 10;

export const sectionItemCounts = {
  writing: { build: 10, email: 1, discussion: 1 },
  speaking: { repeat: 7, interview: 4 },
} as const;

export const cefrLevels = ["A1", "A2", "B1", "B2", "C1", "C2"] as const;
export type CefrLevel = (typeof cefrLevels)[number];

export const taskCefrRanges: Record<TaskId, [CefrLevel, CefrLevel]> = {
  completeWords: ["B1", "C1"],
  daily: ["A1", "C1"],
  academic: ["B1", "C2"],
  response: ["A1", "B2"],
  conversation: ["A2", "C1"],
  announcement: ["A2", "C1"],
  lecture: ["A2", "C2"],
};

export const moduleCefrRanges: Record<ModuleId, [CefrLevel, CefrLevel]> = {
  router: ["B1", "B2"],
  lower: ["A2", "B1"],
  upper: ["B2", "C2"],
};

export interface DifficultyMix {
  easy: number;
  mid: number;
  hard: number;
}

export const difficultyMix: Record<ModuleId, DifficultyMix> = {
  lower: { easy: 0.5, mid: 0.35, hard: 0.15 },
  router: { easy: 0.3, mid: 0.4, hard: 0.3 },
  upper: { easy: 0.15, mid: 0.35, hard: 0.5 },
};

export type Tier = keyof DifficultyMix;
export const tiers: readonly Tier[] = ["easy", "mid", "hard"];

export const tierDescriptions: Record<Tier, string> = {
  easy: "the answer is stated in one sentence of the text or script and the key is a close paraphrase of it; the distractors are clearly wrong on a careful reading",
  mid: "the answer joins two sentences or needs the gist of a part of the text or script; the distractors reuse words from the wrong part",
  hard: "the answer needs an inference, the writer's or speaker's purpose or attitude, an implied meaning, or how two parts relate; the distractors differ from the key in one precise detail (scope, cause, time, degree)",
};

export const fairnessRules: readonly string[] = [
  "Measure only English ability. Every answer must be recoverable from the text or audio itself; never require specialized, regional, religious, or cultural background knowledge.",
  "Avoid topics that are unnecessarily controversial, inflammatory, or upsetting: violence, death, serious illness, disasters with casualties, abuse, religion, partisan politics, sexuality, drugs, gambling.",
  "Avoid stereotypes and demeaning portrayals of any group (gender, age, nationality, ethnicity, disability, region, income). Use names from a variety of cultures and balance roles.",
  "Avoid content that assumes a particular lifestyle or wealth (e.g., luxury travel, owning a car or a house).",
  "Academic passages: introductory university level, factually accurate, self-contained, written for a general reader — like a textbook section in natural science, social science, history, or the arts.",
  "Daily-life and campus situations should be ones that an international student would encounter anywhere, and across a set they are not all set in North America.",
  "Use standard North American English spelling and vocabulary; avoid slang that is regional or quickly dated.",
];

export const itemWritingRules: readonly string[] = [
  "Each multiple-choice question has exactly 4 options and exactly one defensible correct answer.",
  "Distractors are plausible: they reuse words or ideas from the text but are wrong, incomplete, or unsupported. No joke or obviously absurd options.",
  "Options are parallel in grammar and similar in length; the correct answer must not be noticeably longer or more specific than the others.",
  "Never use 'all of the above', 'none of the above', or 'both A and B'.",
  "A negative stem (all of the following EXCEPT, with EXCEPT or NOT in capitals) is allowed for at most one question on an academic passage and nowhere else; never use double negatives.",
  "The stem must not give away the answer, and one question must not reveal the answer to another.",
  "Vary the position of the correct answer across the set so that each position (A-D) is used roughly equally.",
  "Vocabulary-in-context questions target a word whose meaning is supported by context, and all four options are real single-word or short-phrase meanings of the same part of speech.",
  "Inference questions must be answerable from the text with a single reasonable step, not from outside knowledge.",
  "Listening questions must not be answerable from the options alone without hearing the audio.",
];

/** The official-format text that every writer prompt quotes. */
export function formatSection(): string {
  const facts = formatFacts.map((fact) => `- ${fact}\n`).join("");
  const blocks = examFormat.map((section) => {
    const adaptive = section.adaptive ? ", two-stage adaptive" : "";
    const heading = `## ${section.name} (${section.items} items, about ${section.minutes} min${adaptive})`;
    return [heading, ...section.tasks.map((task) => `- ${task.name}: ${task.description}`)].join("\n");
  });
  return facts + blocks.join("\n\n");
}

/** The task's CEFR range clamped into the module's; a range outside collapses to the task's nearest end. */
export function cefrRangeFor(task: TaskId, module: ModuleId): [CefrLevel, CefrLevel] {
  const [t1, t2] = taskCefrRanges[task].map((level) => cefrLevels.indexOf(level));
  const [m1, m2] = moduleCefrRanges[module].map((level) => cefrLevels.indexOf(level));
  const low = Math.min(Math.max(t1, m1), t2);
  const high = Math.max(Math.min(t2, m2), low);
  return [cefrLevels[low], cefrLevels[high]];
}

export function cefrRangeLabel([low, high]: [CefrLevel, CefrLevel]): string {
  return low === high ? low : `${low}-${high}`;
}

const modulePhrases: Record<ModuleId, string> = {
  router: "the first-stage module everyone takes: moderate difficulty, CEFR B1-B2",
  lower: "the easier second-stage module, for test takers who did less well on the first stage: the lower end of each task's range",
  upper: "the harder second-stage module, for test takers who did well on the first stage: the upper end of each task's range",
};

/** The tasks of an adaptive section that the module holds, in format order. */
export function moduleTasks(section: AdaptiveSection, module: ModuleId): TaskId[] {
  if (section === "reading") {
    const c = moduleComposition.reading[module];
    return readingTasks.filter((t) => (t === "daily" ? c.daily.length > 0 : c[t] > 0));
  }
  const c = moduleComposition.listening[module];
  return listeningTasks.filter((t) => c[t] > 0);
}

export function levelInstruction(section: AdaptiveSection, module: ModuleId): string {
  const levels = moduleTasks(section, module).map((task) => `${task} ${cefrRangeLabel(cefrRangeFor(task, module))}`);
  return `This is ${modulePhrases[module]}. CEFR level per task: ${levels.join(", ")}.`;
}

/** Largest-remainder split of n questions over the tiers; an empty mid or hard tier borrows one where it can. */
export function splitDifficulty(n: number, mix: DifficultyMix): DifficultyMix {
  const counts: DifficultyMix = { easy: 0, mid: 0, hard: 0 };
  const remainders: DifficultyMix = { easy: 0, mid: 0, hard: 0 };
  for (const tier of tiers) {
    // Rounded so that float noise (20 × 0.15) cannot break a tie between equal remainders.
    const exact = Math.round(n * mix[tier] * 1e9) / 1e9;
    counts[tier] = Math.floor(exact);
    remainders[tier] = exact - counts[tier];
  }
  const byRemainder = [...tiers].sort((a, b) => remainders[b] - remainders[a]);
  let left = n - counts.easy - counts.mid - counts.hard;
  for (let i = 0; left > 0; i = (i + 1) % byRemainder.length, left--) counts[byRemainder[i]] += 1;
  for (const empty of ["mid", "hard"] as const) {
    if (counts[empty] !== 0) continue;
    const largest = tiers.reduce((best, tier) => (counts[tier] > counts[best] ? tier : best), tiers[0]);
    if (counts[largest] > 1) {
      counts[largest] -= 1;
      counts[empty] += 1;
    }
  }
  return counts;
}

export function difficultyInstruction(module: ModuleId, n: number): string {
  const split = splitDifficulty(n, difficultyMix[module]);
  return [
    `Mix the difficulty of the ${n} multiple-choice items in this module as on a real paper: ${split.easy} easy, ${split.mid} middle, ${split.hard} hard, spread through the texts rather than grouped. Difficulty comes from what a question asks, not from rare words.`,
    `- easy: ${tierDescriptions.easy}.`,
    `- middle: ${tierDescriptions.mid}.`,
    `- hard: ${tierDescriptions.hard}.`,
  ].join("\n");
}

export function fairnessSection(): string {
  return [
    "## Fairness and sensitivity (from ETS public fairness guidelines)",
    ...fairnessRules.map((rule) => `- ${rule}`),
    "",
    "## Item-writing rules",
    ...itemWritingRules.map((rule) => `- ${rule}`),
  ].join("\n");
}

const aboveOptionPattern = /\b(?:all of the above|none of the above|both [a-d] and [a-d])\b/;

function hasAboveOption(option: string): boolean {
  return aboveOptionPattern.test(option.trim().toLowerCase());
}

function charLength(text: string): number {
  return [...text].length;
}

/** Korean problems of one multiple-choice question's options. */
export function optionProblems(options: readonly string[], key: number): string[] {
  const problems: string[] = [];
  if (options.length !== 4) problems.push(`선택지가 ${options.length}개입니다 (4개여야 함).`);
  const validKey = Number.isInteger(key) && key >= 0 && key < options.length;
  if (!validKey) problems.push("정답 번호가 범위를 벗어났습니다.");
  const folded = options.map((o) => o.trim().toLowerCase());
  if (new Set(folded).size !== folded.length) problems.push("같은 선택지가 중복되었습니다.");
  if (options.some(hasAboveOption)) problems.push("'all/none of the above' 형태의 선택지가 있습니다.");
  if (options.length === 4 && validKey) {
    const keyLength = charLength(options[key]);
    const longest = Math.max(...options.filter((_, i) => i !== key).map(charLength));
    if (keyLength > 1.6 * longest && keyLength - longest > 25) problems.push("정답 선택지만 눈에 띄게 깁니다.");
  }
  return problems;
}

export interface KeyedQuestion {
  options: readonly string[];
  answer: string;
}

/** English fix texts about a key that stands out by length, or "all/none of the above" options. */
export function keyLengthWarnings(label: string, question: KeyedQuestion): string[] {
  const key = keyIndex(question.answer);
  if (question.options.length !== 4 || key < 0) return [];
  const warnings: string[] = [];
  const keyLength = charLength(question.options[key]);
  const distractors = question.options.filter((_, i) => i !== key);
  if (keyLength >= 12 && distractors.every((d) => keyLength > 1.5 * charLength(d))) {
    warnings.push(`${label}: the key is much longer than every distractor; balance the option lengths`);
  }
  if (question.options.some(hasAboveOption)) warnings.push(`${label}: no "all/none of the above" options`);
  return warnings;
}

/** 0-3 for an answer whose first character is A-D, else -1. */
export function keyIndex(answer: unknown): number {
  if (typeof answer !== "string") return -1;
  const first = answer.trim().toUpperCase().charAt(0);
  return first === "" ? -1 : (optionLetters as readonly string[]).indexOf(first);
}

/** Words of text measures: a Latin letter followed by letters, apostrophes and hyphens. */
export function measureWords(text: string): string[] {
  return text.match(/[A-Za-z][A-Za-z'’-]*/g) ?? [];
}

export function countSyllables(word: string): number {
  let w = word.toLowerCase().replace(/^['’-]+|['’-]+$/g, "");
  if (w.length > 3 && w.endsWith("e")) w = w.slice(0, -1);
  return Math.max(1, (w.match(/[aeiouy]+/g) ?? []).length);
}

export function syllablesIn(text: string): number {
  return measureWords(text).reduce((sum, word) => sum + countSyllables(word), 0);
}

/** Runs of Latin letters, digits, apostrophes and hyphens: the count that word limits use. */
export function countWords(text: string): number {
  return (text.trim().match(/[A-Za-z0-9'’-]+/g) ?? []).length;
}

export interface TextMetrics {
  words: number;
  sentences: number;
  /** Flesch-Kincaid grade level. */
  fk: number;
  /** Flesch reading ease. */
  fre: number;
  /** Share of words of 7 or more characters. */
  longShare: number;
}

export function textMetrics(text: string): TextMetrics {
  const words = measureWords(text);
  const sentences = text
    .split(/(?<=[.!?])\s+(?=[A-Z"“(])|[\r\n]+/)
    .filter((piece) => measureWords(piece).length >= 3).length;
  if (words.length < 20 || sentences === 0) return { words: words.length, sentences, fk: 0, fre: 100, longShare: 0 };
  const perSentence = words.length / sentences;
  const perWord = words.reduce((sum, word) => sum + countSyllables(word), 0) / words.length;
  return {
    words: words.length,
    sentences,
    fk: 0.39 * perSentence + 11.8 * perWord - 15.59,
    fre: 206.835 - 1.015 * perSentence - 84.6 * perWord,
    longShare: words.filter((word) => word.length >= 7).length / words.length,
  };
}

export interface BlankQuestion {
  number: number;
  /** The kept first letters of the blanked word. */
  prompt: string;
  /** [the removed letters, the whole word] */
  answer: [string, string];
}

export interface BlankedParagraph {
  body: string;
  questions: BlankQuestion[];
}

/** The marker that stands for blank n in a Complete the Words body. */
export function blankMarker(n: number): string {
  return `[[${n}]]`;
}

/**
 * The Complete the Words rule: the first sentence stays whole; after it every
 * other word loses its second half. The marker replaces the whole word; the
 * kept letters live only in the question's prompt, which the player shows
 * before the slot.
 */
export function blankCompleteWords(paragraph: string, first: number, limit = completeWordsBlankCount): BlankedParagraph {
  const text = paragraph.replace(/\s+/g, " ").trim();
  const end = /[.!?]\s/.exec(text);
  if (!end) return { body: text, questions: [] };
  const head = text.slice(0, end.index + 2);
  const questions: BlankQuestion[] = [];
  let position = 0;
  const rest = text.slice(end.index + 2).replace(/[A-Za-z]+(?:['’][A-Za-z]+)?/g, (word) => {
    const odd = position % 2 === 1;
    position += 1;
    if (!odd || questions.length >= limit || word.length < 2 || /['’]/.test(word)) return word;
    const kept = word.slice(0, Math.floor(word.length / 2));
    const number = first + questions.length;
    questions.push({ number, prompt: kept, answer: [word.slice(kept.length), word] });
    return blankMarker(number);
  });
  return { body: head + rest, questions };
}

export interface RotatableQuestion {
  options: string[];
  answer: string;
}

/** Moves the key of question i to position (offset + i) mod 4, so keys cycle through a set. */
export function rotateKeys<Q extends RotatableQuestion>(questions: readonly Q[], offset = 0): Q[] {
  return questions.map((question, i) => {
    const key = keyIndex(question.answer);
    if (question.options.length !== 4 || key < 0) return question;
    const target = (offset + i) % 4;
    const options = [...question.options];
    [options[key], options[target]] = [options[target], options[key]];
    return { ...question, options, answer: optionLetters[target] };
  });
}

/** Fix lines "unit: fix" of the failed Measures that carry a fix, in order. */
export function measureFixes(measures: readonly Measure[]): string[] {
  return measures.filter((m) => !m.ok && m.fix).map((m) => `${m.unit}: ${m.fix}`);
}

export { criteriaForSection } from "./criteria";
