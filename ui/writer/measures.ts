// Format measures of the set writer: what the page itself counts in a draft
// (words, sentences, syllables, composition, option shape, key spread). Every
// function is total: missing fields count as empty.
import {
  academicQuestionCount,
  blankCompleteWords,
  completeWordsBlankCount,
  countSyllables,
  countWords,
  keyIndex,
  keyLengthWarnings,
  listeningQuestionsPerTask,
  listeningTasks,
  measureWords,
  moduleComposition,
  moduleIds,
  optionLetters,
  optionProblems,
  sectionItemCounts,
  syllablesIn,
  textMetrics,
  type ListeningTaskId,
  type ModuleId,
} from "./examFormat";
import type {
  AcademicDraft,
  BuildItem,
  CompleteWordsDraft,
  DailyTextDraft,
  DraftQuestion,
  ListeningItem,
  ReadingDraft,
  SpeakingDraft,
  WritingDraft,
} from "./drafts";
import { measure, type Measure } from "./measureTypes";
import {
  givenPositions,
  namesInSentence,
  paragraphsOf,
  plainLine,
  properNounsIn,
  questionOpening,
  questionType,
  speakersIn,
  splitSentences,
  spokenWords,
} from "./textHelpers";

export { measure, type Measure } from "./measureTypes";

type Range = readonly [number, number];

function inRange(value: number, [low, high]: Range): boolean {
  return value >= low && value <= high;
}

function rangeText([low, high]: Range): string {
  return `${low}-${high}`;
}

/** The fix parts whose condition fails, joined by "; ". */
function failingParts(parts: readonly (readonly [boolean, string])[]): string {
  return parts
    .filter(([passes]) => !passes)
    .map(([, text]) => text)
    .join("; ");
}

function tagged(measures: Measure[], module: ModuleId): Measure[] {
  return measures.map((m) => ({ ...m, module }));
}

// ---- shared measures -------------------------------------------------------

export function optionMeasures(criterion: string, textId: string, questions: readonly DraftQuestion[]): Measure[] {
  return questions.map((question, i) => {
    const unit = `${textId}.${i + 1}`;
    const problems = optionProblems(question.options, keyIndex(question.answer));
    if (question.prompt === "") problems.push("문항이 비어 있습니다.");
    const warnings =
      problems.length > 0 ? [] : keyLengthWarnings(unit, question).map((w) => w.slice(unit.length + 2));
    const ok = problems.length === 0 && warnings.length === 0;
    const value = ok ? "4지 1정답" : [...problems, ...warnings.map(() => "정답이 길이로 드러남")].join(" ");
    return measure(criterion, unit, ok, value, [...problems, ...warnings].join("; "));
  });
}

export function keySpreadMeasure(criterion: string, questions: readonly DraftQuestion[]): Measure {
  const counts = [0, 0, 0, 0];
  for (const question of questions) {
    const key = keyIndex(question.answer);
    if (key >= 0) counts[key] += 1;
  }
  const largest = Math.max(...counts);
  const ok = questions.length < 8 || largest <= 0.4 * questions.length;
  const value = optionLetters.map((letter, i) => `${letter} ${counts[i]}`).join(" · ");
  const letter = optionLetters[counts.indexOf(largest)];
  const fix = `the key is ${letter} in ${largest} of ${questions.length} items; spread the keys over A-D`;
  return measure(criterion, "SECTION", ok, value, fix);
}

export const readabilityRanges = {
  completeWords: [7.4, 16] as Range,
  daily: [4, 12] as Range,
  academic: { router: [9, 16] as Range, lower: [9, 16] as Range, upper: [10.5, 20] as Range },
};

export function readabilityMeasure(unit: string, text: string, range: Range): Measure[] {
  const metrics = textMetrics(text);
  if (metrics.words < 20) return [];
  const grade = Math.round(metrics.fk * 10) / 10;
  const ok = inRange(grade, range);
  const direction =
    grade < range[0]
      ? "denser (longer sentences, more academic words)"
      : "plainer (shorter sentences, more common words)";
  const fix = `readability is Flesch-Kincaid grade ${grade}, outside ${rangeText(range)}; make the text ${direction}`;
  return [measure("R4", unit, ok, `FK ${grade}`, fix)];
}

export function modulesMeasure(criterion: string, modules: readonly ModuleId[]): Measure {
  const present = moduleIds.filter((id) => modules.includes(id));
  const ok = present.length === 3;
  const fix = `the set needs all three modules: the router and the lower and upper stage-2 modules (now: ${present.length > 0 ? present.join(", ") : "none"})`;
  return measure(criterion, "SECTION", ok, `모듈 ${present.length}/3`, fix);
}

// ---- reading ---------------------------------------------------------------

const paragraphWords: Range = [70, 100];
const paragraphSentences: Range = [4, 7];
const blankMarkerPattern = /\[\[\d+\]\]/;

export function completeWordsMeasures(paragraph: CompleteWordsDraft, unit: string): Measure[] {
  const text = paragraph.paragraph;
  const words = countWords(text);
  const sentences = splitSentences(text);
  const r1 = measure(
    "R1",
    unit,
    inRange(words, paragraphWords) && inRange(sentences.length, paragraphSentences),
    `${words}단어 · ${sentences.length}문장`,
    `the paragraph has ${words} words in ${sentences.length} sentences; write ${rangeText(paragraphWords)} words in ${rangeText(paragraphSentences)} sentences`,
  );
  return [r1, blankingMeasure(text, unit), contentMeasure(text, sentences, unit), ...readabilityMeasure(unit, text, readabilityRanges.completeWords)];
}

function blankingMeasure(text: string, unit: string): Measure {
  const blanked = blankCompleteWords(text, 1);
  const blanks = blanked.questions.length;
  const lastSentence = splitSentences(blanked.body).at(-1) ?? "";
  const reachesLast = blankMarkerPattern.test(lastSentence);
  const full = blanks === completeWordsBlankCount;
  const value = `빈칸 ${blanks}개${full && reachesLast ? " · 마지막 문장까지 지워짐" : ""}`;
  const fix = !full
    ? "too short after the first sentence to make 10 blanks; lengthen sentences 2-3 with ordinary words"
    : "the blanks reach the last sentence; make the first sentences after the opening one longer so that the last sentence stays whole";
  return measure("R2", unit, full && !reachesLast, value, fix);
}

function contentMeasure(text: string, sentences: string[], unit: string): Measure {
  const after = sentences.slice(1);
  const names = after.flatMap(namesInSentence);
  const digits = after.some((s) => /\d/.test(s));
  const dialogue = /["“”]/.test(text) || /^\s*[A-Za-z][A-Za-z'’-]*\s*:/m.test(text);
  const value = [`고유명사 ${names.length}`, digits ? "숫자 있음" : "", dialogue ? "대화·인용 있음" : ""]
    .filter((part) => part !== "")
    .join(" · ");
  const fix = failingParts([
    [names.length <= 2, `use at most 2 names after the first sentence (now: ${names.join(", ")})`],
    [!digits, "write no numbers in digits"],
    [!dialogue, "no dialogue or quotations"],
  ]);
  return measure("R3", unit, names.length <= 2 && !digits && !dialogue, value, fix);
}

export const dailyWordRanges: Record<2 | 3, Record<ModuleId, Range>> = {
  2: { router: [40, 90], lower: [15, 50], upper: [40, 90] },
  3: { router: [90, 150], lower: [90, 150], upper: [90, 150] },
};

export function dailyTextMeasures(text: DailyTextDraft, unit: string, module: ModuleId, planned: number | undefined): Measure[] {
  const words = countWords(text.text);
  const count = text.questions.length;
  const range = count === 2 || count === 3 ? dailyWordRanges[count][module] : undefined;
  const ok = range !== undefined && inRange(words, range) && count === planned;
  const fix = failingParts([
    [planned === undefined || planned === count, `this text needs ${planned} questions (now ${count})`],
    [range === undefined || inRange(words, range), `a text with ${count} questions has ${range ? rangeText(range) : ""} words (now ${words})`],
    [range !== undefined, `a Daily Life text has 2 or 3 questions (now ${count})`],
  ]);
  return [
    measure("R5", unit, ok, `${words}단어 · ${count}문항`, fix),
    ...readabilityMeasure(unit, text.text, readabilityRanges.daily),
    ...optionMeasures("R8", unit, text.questions),
  ];
}

const academicWords: Range = [170, 230];
const academicParagraphs = 3;

export function academicMeasures(passage: AcademicDraft, unit: string, module: ModuleId): Measure[] {
  const words = countWords(passage.text);
  const paragraphs = paragraphsOf(passage.text).length;
  const titled = passage.title !== "";
  const count = passage.questions.length;
  const r6 = measure(
    "R6",
    unit,
    inRange(words, academicWords) && paragraphs === academicParagraphs && titled && count === academicQuestionCount,
    `${words}단어 · ${paragraphs}문단 · ${count}문항${titled ? "" : " · 제목 없음"}`,
    failingParts([
      [inRange(words, academicWords), `write ${rangeText(academicWords)} words (now ${words})`],
      [paragraphs === academicParagraphs, `write ${academicParagraphs} paragraphs separated by a blank line (now ${paragraphs})`],
      [titled, "give the passage a title"],
      [count === academicQuestionCount, `write exactly 5 questions (now ${count})`],
    ]),
  );
  return [
    r6,
    questionTypesMeasure(passage.questions, unit),
    ...readabilityMeasure(unit, passage.text, readabilityRanges.academic[module]),
    ...optionMeasures("R8", unit, passage.questions),
  ];
}

function questionTypesMeasure(questions: readonly DraftQuestion[], unit: string): Measure {
  const types = questions.map((q) => questionType(q.prompt));
  const count = (...wanted: string[]) => types.filter((t) => wanted.includes(t)).length;
  const vocabulary = count("vocabulary");
  const parts = [
    [vocabulary === 1, `exactly one vocabulary-in-context question (The word "X" in the passage is closest in meaning to), now ${vocabulary}`],
    [count("detail") >= 1, "at least one factual-detail question (According to the passage, ...)"],
    [count("main", "relation") >= 1, "at least one main-idea or paragraph-relationship question"],
    [count("purpose") >= 1, "at least one author's-purpose question (Why does the author mention ...?)"],
    [count("negative") <= 1, "at most one EXCEPT/NOT question"],
  ] as const;
  return measure("R7", unit, parts.every(([passes]) => passes), types.join(", "), failingParts(parts));
}

function readingCompositionMeasure(draft: ReadingDraft, module: ModuleId): Measure {
  const want = moduleComposition.reading[module];
  const dailyCounts = draft.daily.map((text) => text.questions.length);
  const ok =
    draft.completeWords.length === want.completeWords &&
    dailyCounts.length === want.daily.length &&
    dailyCounts.every((count, i) => count === want.daily[i]) &&
    draft.academic.length === want.academic;
  const dailyValue = dailyCounts.length > 0 ? `(${dailyCounts.join("+")})` : "";
  const value = `단어 완성 ${draft.completeWords.length} · 일상 ${draft.daily.length}${dailyValue} · 학술 ${draft.academic.length}`;
  const dailyFix = want.daily.length > 0 ? ` with ${want.daily.join(" and ")} questions` : "";
  const fix = `this module needs ${want.completeWords} Complete the Words paragraph, ${want.daily.length} Daily Life texts${dailyFix} and ${want.academic} academic passage(s)`;
  return measure("R0", "MODULE", ok, value, fix);
}

export function readingModuleMeasures(draft: ReadingDraft, module: ModuleId): Measure[] {
  const planned = moduleComposition.reading[module].daily;
  return [
    readingCompositionMeasure(draft, module),
    ...draft.completeWords.flatMap((p, i) => completeWordsMeasures(p, `C${i + 1}`)),
    ...draft.daily.flatMap((t, i) => dailyTextMeasures(t, `D${i + 1}`, module, planned[i])),
    ...draft.academic.flatMap((a, i) => academicMeasures(a, `A${i + 1}`, module)),
  ];
}

export interface ReadingModuleDraft {
  module: ModuleId;
  reading: ReadingDraft;
}

function inModuleOrder<T extends { module: ModuleId }>(modules: readonly T[]): T[] {
  return moduleIds.flatMap((id) => modules.filter((m) => m.module === id));
}

export function readingSetMeasures(modules: readonly ReadingModuleDraft[]): Measure[] {
  const ordered = inModuleOrder(modules);
  const questions = ordered.flatMap((m) => [
    ...m.reading.daily.flatMap((t) => t.questions),
    ...m.reading.academic.flatMap((a) => a.questions),
  ]);
  return [
    modulesMeasure("R0", ordered.map((m) => m.module)),
    ...ordered.flatMap((m) => tagged(readingModuleMeasures(m.reading, m.module), m.module)),
    keySpreadMeasure("R8", questions),
  ];
}

// ---- listening -------------------------------------------------------------

export const listeningRanges = {
  responseWords: [4, 10] as Range,
  conversationTurns: [4, 9] as Range,
  conversationWords: [50, 100] as Range,
  announcementWords: [40, 100] as Range,
  lectureWords: [160, 250] as Range,
  femaleShare: [0.3, 0.7] as Range,
};

function responseMeasure(item: ListeningItem, unit: string): Measure {
  const words = spokenWords(item);
  const line = item.turns.map((t) => t.text).join(" ");
  const plain = plainLine(line);
  const repeats = item.questions.some((q) => q.options.some((o) => plainLine(o) === plain));
  const parts = [
    [item.turns.length === 1, "exactly one spoken line"],
    [inRange(words, listeningRanges.responseWords), `the line has ${rangeText(listeningRanges.responseWords)} words, at most six stressed syllables (now ${words})`],
    [splitSentences(line).length === 1, "the line is one sentence"],
    [item.questions.length === 1, "one question"],
    [!repeats, "no option repeats the spoken line"],
  ] as const;
  return measure("L1", unit, parts.every(([p]) => p), `${words}단어 · ${item.turns.length}발화`, failingParts(parts));
}

function questionCountPart(item: ListeningItem): readonly [boolean, string] {
  const want = listeningQuestionsPerTask[item.task];
  return [item.questions.length === want, `exactly ${want} questions (now ${item.questions.length})`];
}

function conversationMeasure(item: ListeningItem, unit: string): Measure {
  const speakers = speakersIn(item).length;
  const turns = item.turns.length;
  const words = spokenWords(item);
  const parts = [
    [speakers === 2, "two speakers"],
    [inRange(turns, listeningRanges.conversationTurns), `${rangeText(listeningRanges.conversationTurns)} turns (now ${turns})`],
    [inRange(words, listeningRanges.conversationWords), `${rangeText(listeningRanges.conversationWords)} words (now ${words})`],
    questionCountPart(item),
  ] as const;
  const value = `화자 ${speakers} · ${turns}턴 · ${words}단어 · ${item.questions.length}문항`;
  return measure("L2", unit, parts.every(([p]) => p), value, failingParts(parts));
}

function announcementMeasure(item: ListeningItem, unit: string): Measure {
  const speakers = speakersIn(item).length;
  const words = spokenWords(item);
  const parts = [
    [speakers === 1, "one speaker"],
    [inRange(words, listeningRanges.announcementWords), `${rangeText(listeningRanges.announcementWords)} words (now ${words})`],
    questionCountPart(item),
  ] as const;
  const value = `화자 ${speakers} · ${words}단어 · ${item.questions.length}문항`;
  return measure("L3", unit, parts.every(([p]) => p), value, failingParts(parts));
}

function lectureMeasure(item: ListeningItem, unit: string): Measure {
  const speakers = speakersIn(item).length;
  const words = spokenWords(item);
  const types = item.questions.map((q) => questionType(q.prompt));
  const parts = [
    [speakers === 1, "one speaker"],
    // Talks from 160 words pass; the fix still asks for the target length.
    [inRange(words, listeningRanges.lectureWords), `175-250 words (now ${words})`],
    questionCountPart(item),
    [types[0] === "main", "question 1 asks for the main topic (What is the talk mainly about?)"],
    [types.includes("purpose"), "one question asks why the speaker mentions something"],
  ] as const;
  const value = `화자 ${speakers} · ${words}단어 · ${item.questions.length}문항 · ${types.join(", ")}`;
  return measure("L4", unit, parts.every(([p]) => p), value, failingParts(parts));
}

const itemMeasures: Record<ListeningTaskId, (item: ListeningItem, unit: string) => Measure> = {
  response: responseMeasure,
  conversation: conversationMeasure,
  announcement: announcementMeasure,
  lecture: lectureMeasure,
};

export function listeningItemMeasures(item: ListeningItem, unit: string): Measure[] {
  const taskMeasure = Object.hasOwn(itemMeasures, item.task) ? [itemMeasures[item.task](item, unit)] : [];
  return [...taskMeasure, ...optionMeasures("L6", unit, item.questions)];
}

function taskCounts(items: readonly ListeningItem[]): Record<ListeningTaskId, number> {
  const counts = { response: 0, conversation: 0, announcement: 0, lecture: 0 };
  for (const item of items) if (Object.hasOwn(counts, item.task)) counts[item.task] += 1;
  return counts;
}

function countsText(counts: Record<ListeningTaskId, number>): string {
  return listeningTasks.map((task) => `${counts[task]} ${task}`).join(", ");
}

export function listeningModuleMeasures(items: readonly ListeningItem[], module: ModuleId): Measure[] {
  const want = moduleComposition.listening[module];
  const have = taskCounts(items);
  const ok = listeningTasks.every((task) => have[task] === want[task]);
  const value = `응답 ${have.response} · 대화 ${have.conversation} · 공지 ${have.announcement} · 강의 ${have.lecture}`;
  const fix = `this module needs ${countsText(want)} (now ${countsText(have)})`;
  return [measure("L0", "MODULE", ok, value, fix), ...items.flatMap((item, i) => listeningItemMeasures(item, `L${i + 1}`))];
}

export interface ListeningModuleDraft {
  module: ModuleId;
  listening: ListeningItem[];
}

function isFemale(item: ListeningItem, speaker: string): boolean {
  return !Object.hasOwn(item.speakers, speaker) || item.speakers[speaker]?.gender !== "male";
}

function femaleShareMeasure(items: readonly ListeningItem[]): Measure {
  let speakers = 0;
  let female = 0;
  for (const item of items) {
    for (const id of speakersIn(item)) {
      speakers += 1;
      if (isFemale(item, id)) female += 1;
    }
  }
  const share = speakers === 0 ? 0.5 : female / speakers;
  const fix = `${female} of ${speakers} speakers are female; keep the share between 30% and 70%`;
  return measure("L5", "SECTION", inRange(share, listeningRanges.femaleShare), `여성 ${female}/${speakers}`, fix);
}

function conversationGenderMeasure(item: ListeningItem, unit: string, module: ModuleId): Measure {
  const genders = speakersIn(item).map((id) => (Object.hasOwn(item.speakers, id) ? item.speakers[id]?.gender : undefined));
  const ok = genders.length === 2 && genders.includes("female") && genders.includes("male");
  const result = measure("L5", unit, ok, ok ? "여성 1 · 남성 1" : "성별이 한쪽", "a conversation has one female and one male speaker");
  return { ...result, module };
}

export function listeningSetMeasures(modules: readonly ListeningModuleDraft[]): Measure[] {
  const ordered = inModuleOrder(modules);
  const allItems = ordered.flatMap((m) => m.listening);
  const conversations = ordered.flatMap((m) =>
    m.listening.flatMap((item, i) => (item.task === "conversation" ? [conversationGenderMeasure(item, `L${i + 1}`, m.module)] : [])),
  );
  return [
    modulesMeasure("L0", ordered.map((m) => m.module)),
    ...ordered.flatMap((m) => tagged(listeningModuleMeasures(m.listening, m.module), m.module)),
    femaleShareMeasure(allItems),
    ...conversations,
    keySpreadMeasure("L6", allItems.flatMap((item) => item.questions)),
  ];
}

// ---- writing ---------------------------------------------------------------

export const writingRanges = {
  replyWords: [4, 12] as Range,
  chunksToPlace: [4, 7] as Range,
  itemsWithGiven: [2, 6] as Range,
  maxDistractors: 2,
  minQuestions: 6,
  situationWords: [35, 70] as Range,
  professorWords: [50, 80] as Range,
  studentWords: [30, 60] as Range,
};

const folded = (text: string) => text.toLowerCase();

export function buildItemMeasure(item: BuildItem, unit: string): Measure {
  const words = countWords(item.chunks.join(" "));
  const toPlace = item.chunks.length - givenPositions(item).length;
  const chunks = item.chunks.map(folded);
  const distractorRepeats = item.distractor !== "" && chunks.includes(folded(item.distractor));
  const parts = [
    [item.context !== "", "give the other speaker's line"],
    [inRange(words, writingRanges.replyWords), `the reply has ${rangeText(writingRanges.replyWords)} words (now ${words})`],
    [inRange(toPlace, writingRanges.chunksToPlace), `${rangeText(writingRanges.chunksToPlace)} chunks to place (now ${toPlace})`],
    [!distractorRepeats, "the distractor repeats a chunk"],
    [new Set(chunks).size === chunks.length, "two chunks are the same"],
  ] as const;
  return measure("W1", unit, parts.every(([p]) => p), `${words}단어 · 빈칸 ${toPlace}`, failingParts(parts));
}

function buildSetMeasure(items: readonly BuildItem[]): Measure {
  const given = items.filter((item) => givenPositions(item).length > 0).length;
  const distractors = items.filter((item) => item.distractor !== "").length;
  const questions = items.filter((item) => questionOpening(item.chunks.join(" "))).length;
  // The items the section holds, which the fix counts against (W0 asks for the missing ones).
  const count = items.length;
  const parts = [
    [inRange(given, writingRanges.itemsWithGiven), `give words already in place ("given") in ${rangeText(writingRanges.itemsWithGiven)} of the ${count} items (now ${given})`],
    [distractors <= writingRanges.maxDistractors, `an extra distractor chunk in at most ${writingRanges.maxDistractors} items (now ${distractors}); leave "distractor" empty in the rest`],
    [questions >= writingRanges.minQuestions, `at least ${writingRanges.minQuestions} replies are questions, direct or embedded (now ${questions})`],
  ] as const;
  const value = `미리 채움 ${given} · 방해 조각 ${distractors} · 의문문 ${questions}`;
  return measure("W1", "SECTION", parts.every(([p]) => p), value, failingParts(parts));
}

function emailMeasure(draft: WritingDraft): Measure {
  const { email } = draft;
  const words = countWords(email.situation);
  const parts = [
    [inRange(words, writingRanges.situationWords), `the situation has ${rangeText(writingRanges.situationWords)} words (now ${words})`],
    [email.tasks.length === 3, `exactly 3 things to do (now ${email.tasks.length})`],
    [email.to !== "", 'name the recipient in "to"'],
    [email.subject !== "", 'give the "subject"'],
  ] as const;
  const value = `상황 ${words}단어 · 할 일 ${email.tasks.length}${email.to === "" ? " · 받는 사람 없음" : ""}${email.subject === "" ? " · 제목 없음" : ""}`;
  return measure("W2", "EMAIL", parts.every(([p]) => p), value, failingParts(parts));
}

function discussionMeasure(draft: WritingDraft): Measure {
  const { discussion } = draft;
  const professor = countWords(discussion.professor);
  const first = countWords(discussion.student1.post);
  const second = countWords(discussion.student2.post);
  const parts = [
    [discussion.course !== "", 'name the course in "course"'],
    [inRange(professor, writingRanges.professorWords), `the professor writes ${rangeText(writingRanges.professorWords)} words (now ${professor})`],
    [discussion.professor.trim().endsWith("?"), "the professor's post ends with the question"],
    [inRange(first, writingRanges.studentWords) && inRange(second, writingRanges.studentWords), `each student writes ${rangeText(writingRanges.studentWords)} words (now ${first} and ${second})`],
    [folded(discussion.student1.name.trim()) !== folded(discussion.student2.name.trim()), "the two students have different names"],
  ] as const;
  const value = `교수 ${professor}단어 · 학생 ${first}·${second}단어${discussion.course === "" ? " · 과목 없음" : ""}`;
  return measure("W3", "DISCUSSION", parts.every(([p]) => p), value, failingParts(parts));
}

export function writingMeasures(draft: WritingDraft): Measure[] {
  const count = sectionItemCounts.writing.build;
  const hasEmail = draft.email.situation !== "";
  const hasDiscussion = draft.discussion.professor !== "";
  const w0 = measure(
    "W0",
    "SECTION",
    draft.build.length === count && hasEmail && hasDiscussion,
    `문장 만들기 ${draft.build.length} · 이메일 ${hasEmail ? 1 : 0} · 토론 ${hasDiscussion ? 1 : 0}`,
    `write ${count} Build a Sentence items (now ${draft.build.length}), the email and the discussion`,
  );
  return [
    w0,
    ...draft.build.map((item, i) => buildItemMeasure(item, `W${i + 1}`)),
    buildSetMeasure(draft.build),
    emailMeasure(draft),
    discussionMeasure(draft),
  ];
}

// ---- speaking --------------------------------------------------------------

export const speakingRanges = {
  syllables: [6, 22] as Range,
  short: { syllables: [6, 12] as Range, count: [2, 3] as Range },
  medium: { syllables: [13, 17] as Range, count: [2, 4] as Range },
  long: { syllables: [18, 22] as Range, count: [1, 2] as Range },
  interviewWords: [30, 60] as Range,
  questionMarks: [1, 2] as Range,
};

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

function repeatMeasure(sentences: readonly string[]): Measure {
  const syllables = sentences.map(syllablesIn);
  const r = speakingRanges;
  const band = (range: Range) => syllables.filter((s) => inRange(s, range)).length;
  const [short, medium, long] = [band(r.short.syllables), band(r.medium.syllables), band(r.long.syllables)];
  const longWords = sentences.flatMap(measureWords).filter((word) => countSyllables(word) > 5);
  const names = sentences.flatMap(properNounsIn);
  const growing = syllables.length >= 4 && mean(syllables.slice(0, 2)) < mean(syllables.slice(-2));
  const bandsOk = inRange(short, r.short.count) && inRange(medium, r.medium.count) && inRange(long, r.long.count);
  const parts = [
    [syllables.every((s) => inRange(s, r.syllables)), `every sentence has ${rangeText(r.syllables)} syllables`],
    [bandsOk, `2-3 short sentences of 6-12 syllables, 2-4 medium of 13-17 and 1-2 long of 18-22 (now ${short}, ${medium}, ${long})`],
    [growing, "the first two sentences are shorter than the last two"],
    [longWords.length === 0, `no word of more than five syllables (${longWords.join(", ")})`],
    [names.length === 0, `no proper nouns (${names.join(", ")})`],
  ] as const;
  const ok = sentences.length === sectionItemCounts.speaking.repeat && parts.every(([p]) => p);
  return measure("S1", "REPEAT", ok, `음절 ${syllables.join("·")}`, failingParts(parts));
}

/** The interviewer's turns: the intro joins the first question. */
export function interviewTurns(draft: SpeakingDraft): string[] {
  const { intro, questions } = draft.interview;
  return questions.map((q, i) => (i === 0 && intro !== "" ? `${intro} ${q}` : q));
}

function interviewMeasure(turn: string, k: number): Measure {
  const words = countWords(turn);
  const marks = (turn.match(/\?/g) ?? []).length;
  const r = speakingRanges;
  const ok = inRange(words, r.interviewWords) && inRange(marks, r.questionMarks);
  const fix = `interviewer turn ${k} has ${rangeText(r.interviewWords)} words (an acknowledgement, some context and one or two questions; now ${words} words, ${marks} question marks)`;
  return measure("S3", "INTERVIEW", ok, `질문 ${k}: ${words}단어 · 물음표 ${marks}`, fix);
}

export function speakingMeasures(draft: SpeakingDraft): Measure[] {
  const { repeat, interview } = sectionItemCounts.speaking;
  const sentences = draft.repeat.sentences.length;
  const questions = draft.interview.questions.length;
  const samples = draft.interview.samples.filter((s) => s !== "").length;
  const s0 = measure(
    "S0",
    "SECTION",
    sentences === repeat && questions === interview && samples === interview,
    `따라 말하기 ${sentences} · 인터뷰 ${questions}`,
    `write ${repeat} Listen and Repeat sentences and ${interview} interview questions, each with a model answer`,
  );
  return [s0, repeatMeasure(draft.repeat.sentences), ...interviewTurns(draft).map((turn, i) => interviewMeasure(turn, i + 1))];
}

// ---- by unit ---------------------------------------------------------------

/** Fix texts of failed Measures by unit (MODULE and SECTION left out), units in order of first appearance. */
export function fixesByUnit(measures: readonly Measure[]): Map<string, string[]> {
  const byUnit = new Map<string, string[]>();
  for (const m of measures) {
    if (m.ok || !m.fix || m.unit === "MODULE" || m.unit === "SECTION") continue;
    const list = byUnit.get(m.unit) ?? [];
    list.push(m.fix);
    byUnit.set(m.unit, list);
  }
  return byUnit;
}
