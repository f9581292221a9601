// Everything the writing AI is told: the item writer's system text, the reply
// shape per section, the per-module task instructions, the level paragraph,
// the assembled write prompt, and the prompts of the blind solver, the item
// editor and the proofreader that the writing AI also plays.
import type { SetSection } from "../model/set";
import {
  difficultyInstruction,
  fairnessSection,
  formatSection,
  levelInstruction,
  listeningQuestionsPerTask,
  listeningTasks,
  moduleComposition,
  sectionItemCounts,
  type ListeningTaskId,
  type ModuleId,
} from "./examFormat";
import type { VerificationReport } from "./verificationReport";

export const writerSections: readonly { id: SetSection; label: string; note: string }[] = [
  { id: "reading", label: "Reading", note: "2단계 적응형: 1단계·하위·상위 모듈 (경로마다 35문항)" },
  { id: "listening", label: "Listening", note: "2단계 적응형: 1단계·하위·상위 모듈 (경로마다 35문항)" },
  { id: "writing", label: "Writing", note: "Build a Sentence 10 · Email 1 · Academic Discussion 1" },
  { id: "speaking", label: "Speaking", note: "Listen and Repeat 7 · Interview 4" },
];

export const writerSystem =
  "You are a senior TOEFL iBT item writer. You write original practice items that match the official TOEFL iBT format introduced on 21 January 2026 in task type, length and difficulty, and you follow fairness and item-writing guidelines strictly. Every text, conversation and question is your own new writing: never copy or paraphrase ETS material or any reference text you are shown. Write explanations for the learner in Korean; everything the test taker sees is in English (standard North American spelling). Reply with one JSON object only, no Markdown fences and no commentary.";

const questionShape = '{"prompt": string, "options": [string, string, string, string], "answer": "A"|"B"|"C"|"D", "type": string}';

export const replyFormats: Record<SetSection, string> = {
  reading: `{"completeWords": [{"title": string, "paragraph": string}], "daily": [{"title": string, "genre": "Email"|"Notice"|"Sign"|"Text messages"|"Schedule"|"Menu"|"Advertisement"|"Form"|"Receipt"|"Social media post", "text": string, "questions": [${questionShape}]}], "academic": [{"title": string, "text": string, "questions": [${questionShape}]}]}`,
  listening: `{"items": [{"task": "response"|"conversation"|"announcement"|"lecture", "title": string, "speakers": {"A": {"role": string, "gender": "female"|"male"}, "B": {...}}, "turns": [{"speaker": "A", "text": string}], "questions": [${questionShape}]}]}`,
  writing:
    '{"build": [{"context": string, "chunks": [string], "given": [number], "distractor": string}], "email": {"title": string, "to": string, "subject": string, "situation": string, "tasks": [string, string, string], "sample": string}, "discussion": {"title": string, "course": string, "professor": string, "question": string, "student1": {"name": string, "post": string}, "student2": {"name": string, "post": string}, "sample": string}}',
  speaking:
    '{"repeat": {"title": string, "setting": string, "sentences": [string × 7]}, "interview": {"title": string, "intro": string, "questions": [string × 4], "samples": [string × 4]}}',
};

function countPhrase(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

const academicSpecification =
  'passage of 170-230 words with a title, in 3 paragraphs separated by a blank line, with exactly 5 questions in the order of the passage, not in a fixed order of types: exactly one vocabulary in context (The word "X" in the passage is closest in meaning to), at least one factual detail, a main idea or the relationship between two paragraphs, an author\'s purpose (Why does the author mention ...?), and an inference; at most one negative factual item (all of the following EXCEPT, with EXCEPT or NOT in capitals). Give each question\'s "type" (e.g. "vocabulary in context", "negative factual").';

function dailyClause(questions: number, index: number, module: ModuleId): string {
  const words =
    questions === 3
      ? "90-150 words"
      : module === "lower"
        ? "15-50 words: a sign, a short schedule, a receipt, a menu or a short message"
        : "40-90 words";
  return `text ${index + 1} has ${questions} questions and ${words}`;
}

function readingInstructions(module: ModuleId): string[] {
  const c = moduleComposition.reading[module];
  const daily =
    c.daily.length === 0
      ? "daily: none in this module (an empty list)."
      : `daily: exactly ${countPhrase(c.daily.length, "short real-world text")} of different genres (sign, notice, email, text-message chain, schedule, menu, advertisement, form, receipt, social-media post): ${c.daily.map((q, i) => dailyClause(q, i, module)).join("; ")}. Questions are on the purpose, a detail, an inference or the next action, and informal or abbreviated language.`;
  const academic =
    c.academic === 0 ? "academic: none in this module (an empty list)." : `academic: exactly ${c.academic} ${academicSpecification}`;
  return [
    `completeWords: exactly ${countPhrase(c.completeWords, "paragraph")} of 70-100 words in 4-7 sentences from an introductory university subject. Write it complete, with no blanks: the app removes letters itself by the official rule (first sentence intact, then the second half of every other word, 10 blanks, the last sentence left whole). So make sentences 2 and 3 long enough to hold the 10 blanks, and after the first sentence use ordinary academic words, at most two names, no numbers in digits, no dialogue and no hyphenated words.`,
    daily,
    academic,
  ];
}

const listeningTaskLines: Record<ListeningTaskId, (count: number) => string> = {
  response: (n) =>
    `Exactly ${n} items with task "response": one speaker says one natural sentence in a campus or everyday situation (question, request, suggestion or remark); the line is 4-10 words (no more than six stressed syllables); one question with prompt "Choose the best response." and four short replies, none repeating the line. Distractors repeat words from the line, answer a different question, or use the wrong tense.`,
  conversation: (n) =>
    `Exactly ${n} items with task "conversation": 4-9 turns (50-100 words) between two people (one on campus life, one everyday situation), exactly 2 questions: a detail, and an implied meaning, why someone says something, or what a speaker will do next.`,
  announcement: (n) =>
    `Exactly ${n} items with task "announcement": one speaker in a classroom or at a school-related event, 40-100 words (a schedule, directions, rules or an achievement); exactly 2 questions: the main purpose and a detail or what listeners should do.`,
  lecture: (n) =>
    `Exactly ${n} items with task "lecture": one speaker's short academic talk of 175-250 words, in a class or on a podcast, in 2-4 turns by the same speaker, spoken style (contractions, "So,", "Now,", a rhetorical question) with a clear organisation (comparison, contrast, cause and effect); exactly 4 questions: question 1 on the main topic (What is the talk mainly about?), one on why the speaker mentions something, and details or an inference.`,
};

const listeningClosingLine =
  "Questions must need the audio: a listener who reads only the question and options cannot tell the key. Every distractor is something the speaker could plausibly have said: on the same topic and at the same level of generality as the key, true-sounding (never false by common knowledge), no less specific, and with extreme words (always, never, only) no more often than the key; the key does not echo the question's words more than the distractors do. For a main-topic question every option names something the talk could be about. Give each speaker a role (Student, Professor, Advisor, Librarian, Announcer, Woman, Man) and a gender; a conversation has one female and one male speaker, and across the module about as many women speak as men.";

function listeningInstructions(module: ModuleId): string[] {
  const c = moduleComposition.listening[module];
  const held = listeningTasks.filter((task) => c[task] > 0);
  const lacking = listeningTasks.filter((task) => c[task] === 0);
  return [
    ...held.map((task) => listeningTaskLines[task](c[task])),
    ...(lacking.length > 0 ? [`No other items: no ${lacking.join(" or ")}.`] : []),
    listeningClosingLine,
  ];
}

function writingInstructions(): string[] {
  const count = sectionItemCounts.writing.build;
  return [
    `build: exactly ${count} items. "context" is what a classmate or staff member says. The reply is a natural response of 4-12 words split into chunks given in the correct order in "chunks" (lowercase except proper nouns and "I", no final punctuation); most replies are questions, direct or embedded ("Do you know if ...", "Can you tell me whether ..."). In 3-5 of the items one or two short chunks are already in place in the reply: list their positions in "chunks" in "given" (e.g. [0] for a first word shown); the rest have "given": []. Every item leaves 4-7 chunks to place. In only 2 of the items "distractor" is one extra chunk that does not belong (a wrong verb form, a word-order trap like "did she" in an indirect question); in the rest it is "". Test indirect questions, auxiliaries, verb patterns (to-infinitive or -ing), prepositions, relative clauses, passives and the present perfect across the set, short and long replies mixed.`,
    'email: an academic or social situation of 35-70 words (to a professor, an office, a club, a coworker, an editor, a neighbour), the recipient in "to", a "subject", and exactly 3 things the email must do. "sample" is a model email of 120-170 words that a top-scoring test taker would write in 7 minutes.',
    'discussion: the "course" the professor teaches, and the professor\'s introduction of 50-80 words ending with an opinion question on an issue in education, technology, society or the environment (also give the question alone in "question"), two students who take different positions in 30-60 words each, and a "sample" contribution of 120-160 words that adds a new reason or example.',
  ];
}

function speakingInstructions(): string[] {
  const { repeat, interview } = sectionItemCounts.speaking;
  return [
    `repeat: one setting (a campus tour, a lab orientation, a library introduction, a sports-center welcome) and exactly ${repeat} sentences a guide says there, measured in syllables: two short (6-12 syllables), then three medium (13-17), then two long (18-22), growing in structure too (one clause, then compound verbs, dependent and relative clauses). No word of more than five syllables, no names or other proper nouns, no rare words.`,
    `interview: one topic a researcher asks about (study habits, technology, cities, work, health), a one-sentence "intro", and exactly ${interview} interviewer turns of 30-60 words each (a short acknowledgement, some context, and one or two questions), moving from a personal fact to a preference, an opinion, and a broader or hypothetical question about society; each answerable in 45 seconds without preparation. "samples" gives a strong 80-110 word spoken answer for each question.`,
  ];
}

/** The lines under "# What to write". */
export function taskInstructions(section: SetSection, module: ModuleId = "router"): string[] {
  switch (section) {
    case "reading":
      return readingInstructions(module);
    case "listening":
      return listeningInstructions(module);
    case "writing":
      return writingInstructions();
    case "speaking":
      return speakingInstructions();
  }
}

/** Multiple-choice questions in one module of an adaptive section; 0 otherwise. */
export function mcqCountFor(section: SetSection, module: ModuleId): number {
  if (section === "reading") {
    const c = moduleComposition.reading[module];
    return c.daily.reduce((sum, q) => sum + q, 0) + 5 * c.academic;
  }
  if (section === "listening") {
    const c = moduleComposition.listening[module];
    return listeningTasks.reduce((sum, task) => sum + c[task] * listeningQuestionsPerTask[task], 0);
  }
  return 0;
}

export function levelSection(section: SetSection, module: ModuleId = "router"): string {
  if (section === "reading" || section === "listening") {
    return `${levelInstruction(section, module)}\n\n${difficultyInstruction(module, mcqCountFor(section, module))}`;
  }
  return "Writing and Speaking are not adaptive: every test taker gets the same tasks, so write prompts that test takers from CEFR A2 to C1 can all respond to, and model answers at the top level.";
}

export interface WritePromptOptions {
  module?: ModuleId;
  topics?: string;
  /** Titles already used in the other modules of the set. */
  avoid?: readonly string[];
  /** The learner's reference material. */
  references?: string;
  /** Trend lines; they begin with their own empty line. */
  trend?: readonly string[];
}

const moduleScopes: Record<ModuleId, string> = {
  router: "stage-1 (router) module",
  lower: "lower stage-2 module",
  upper: "upper stage-2 module",
};

/** "# What to write" with the task lines, "# Level" and the fairness rules, as every writer prompt states them. */
export function rulesLines(section: SetSection, module: ModuleId): string[] {
  return [
    "# What to write",
    ...taskInstructions(section, module).map((line) => `- ${line}`),
    "",
    "# Level",
    levelSection(section, module),
    "",
    fairnessSection(),
  ];
}

export function writePrompt(section: SetSection, options: WritePromptOptions, problems: readonly string[] = []): string {
  const module = options.module ?? "router";
  const adaptive = section === "reading" || section === "listening";
  const scope = adaptive ? `${section.toUpperCase()} ${moduleScopes[module]}` : `${section.toUpperCase()} section`;
  const lines = [
    `Write the ${scope} of one TOEFL iBT practice set.`,
    "",
    "# Official test format",
    formatSection(),
    "",
    ...rulesLines(section, module),
    ...(options.trend ?? []),
  ];
  const topics = (options.topics ?? "").trim();
  if (topics !== "") lines.push("", "# Preferred topics", topics);
  const avoid = options.avoid ?? [];
  if (avoid.length > 0) {
    lines.push("", "# Already used in the other modules of this set (choose other topics)", ...avoid.map((t) => `- ${t}`));
  }
  const references = (options.references ?? "").trim();
  if (references !== "") {
    lines.push(
      "",
      "# Reference material the learner owns",
      "Study it to match the task format, length, vocabulary level and question and distractor style. Do NOT copy or paraphrase any of it; every item must be new.",
      "<reference_material>",
      references,
      "</reference_material>",
    );
  }
  if (problems.length > 0) {
    lines.push("", "# Your previous draft had these problems; fix them and write the whole module again", ...problems.map((p) => `- ${p}`));
  }
  lines.push("", "# Reply format", replyFormats[section]);
  return lines.join("\n");
}

// ---- the writing AI's helper roles ---------------------------------------------

export interface ShownItem {
  id: string;
  show: string;
}

export interface KeyedItem extends ShownItem {
  key: string;
}

/** Lead lines, an empty line, the item blocks, an empty line and the reply format. */
export function framedPrompt(lead: readonly string[], blocks: readonly string[], replyFormat: string): string {
  return [...lead, "", ...blocks, "", replyFormat].join("\n");
}

export const solverSystem =
  "You are a strong TOEFL iBT test taker, sitting a practice set someone else wrote. Answer every item using only the text or script given, never outside knowledge. Reply with one JSON object only.";

function shownBlocks(items: readonly ShownItem[]): string[] {
  return items.map((item) => `### ${item.id}\n${item.show}`);
}

export function solverPrompt(items: readonly ShownItem[]): string {
  return framedPrompt(
    [
      "Answer each item. For multiple choice give the letter. For Build a Sentence give the full reply sentence using the chunks (one chunk may not belong).",
      'Also list under "unsure" the id of every item where a second answer is defensible or the text does not settle one answer.',
    ],
    shownBlocks(items),
    'Reply format: {"answers": {"<id>": "<letter or sentence>"}, "unsure": ["<id>"]}',
  );
}

export const editorSystem =
  "You are the TOEFL item editor. For each item a blind solver answered differently from the key or flagged as ambiguous, decide whether the key is right. Be strict: an item with two defensible answers, or none, must be dropped. Reply with one JSON object only.";

export function editorPrompt(
  items: readonly KeyedItem[],
  answers: Readonly<Record<string, string>>,
  flagged: readonly string[],
): string {
  const solverAnswer = (id: string) => (Object.hasOwn(answers, id) && answers[id] ? answers[id] : "(no answer)");
  return framedPrompt(
    [
      "For each item: keep it if the key is clearly the only right answer; rekey it if another option is the only right answer; drop it if two answers are defensible or none is.",
    ],
    items.flatMap((item) => [
      `### ${item.id}`,
      item.show,
      `Key: ${item.key}`,
      `Solver: ${solverAnswer(item.id)}${flagged.includes(item.id) ? " (flagged as ambiguous)" : ""}`,
    ]),
    'Reply format: {"decisions": [{"id": string, "action": "keep"|"rekey"|"drop", "answer": string, "reason": string}]}',
  );
}

export const proofreaderSystem =
  "You are the proofreader for a TOEFL iBT practice set written by someone else. You report only real faults; fine style is not a fault, and a wrong form an item offers on purpose (a distractor, a distractor chunk) is not a fault. Reply with one JSON object only.";

export function proofreaderPrompt(units: readonly ShownItem[]): string {
  return framedPrompt(
    [
      "List every real fault in these items: a grammar, spelling or usage error a test taker would see, facts inside a text or script that contradict each other or the options, wording that leaves a question or task unclear, or a task that does not work as the official format describes it (an email whose three points cannot all be done, discussion students who take the same position, Listen and Repeat sentences that do not grow, interview questions that need preparation or outside knowledge, a model answer far outside its word range). Complete the Words paragraphs are given whole on purpose; the app removes letters itself. An item without a fault is not listed.",
      "A text or script has its own id and the questions on it follow with their own ids (D1, then D1.1, D1.2): give a fault in the text itself the text's id, and a fault in one question that question's id.",
    ],
    shownBlocks(units),
    'Reply format: {"faults": [{"id": string, "fault": string}]}',
  );
}

// ---- the section's summary line ------------------------------------------------

/** The counts of one finished section. */
export interface SectionReport {
  section: SetSection;
  /** Provider label of the writing AI. */
  writer: string;
  /** Label of the second AI, or empty. */
  checker: string;
  /** Checked by a second AI of another company. */
  cross: boolean;
  total: number;
  agreed: number;
  flagged: string[];
  proofed: number;
  reproofed: number;
  unresolved: string[];
  rekeyed: number;
  refilled: string[];
  dropped: string[];
  notes: string[];
  record: VerificationReport;
}

export function verificationLine(report: SectionReport): string {
  const parts = [report.total > 0 ? `일치 ${report.agreed}/${report.total}` : "정답 없는 과제: 교정·형식 검토"];
  if (report.flagged.length > 0) parts.push(`애매 표시 ${report.flagged.join(", ")}`);
  if (report.proofed > 0) parts.push(`교정 ${report.proofed}`);
  if (report.reproofed > 0) parts.push(`다시 교정 지적 ${report.reproofed}`);
  if (report.unresolved.length > 0) parts.push(`교정 지적이 남음 ${report.unresolved.join(", ")}`);
  if (report.rekeyed > 0) parts.push(`정답 고침 ${report.rekeyed}`);
  if (report.refilled.length > 0) parts.push(`다시 씀 ${report.refilled.join(", ")}`);
  if (report.dropped.length > 0) parts.push(`제외 ${report.dropped.join(", ")}`);
  return parts.join(" · ");
}
