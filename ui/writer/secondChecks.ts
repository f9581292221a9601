// The second AI's three asks for one module draft (a blind solve without the
// key, an options-only solve for listening, a content and fairness review) and
// the Measures read from its replies. Replies are outside input: every reader
// here is total and treats a missing member as empty.
import { isPlainObject } from "../model/set";
import { askJson } from "./aiJson";
import { listeningScript } from "./builders";
import { criteriaForSection } from "./criteria";
import type { DraftQuestion, ModuleDraft } from "./drafts";
import {
  difficultyMix,
  keyIndex,
  optionLetters,
  splitDifficulty,
  tierDescriptions,
  tiers,
  type Tier,
} from "./examFormat";
import { measure, type Measure } from "./measureTypes";
import { framedPrompt } from "./prompts";

export interface SecondCheckItem {
  /** Question id, or W<n> for a Build a Sentence item. */
  id: string;
  /** The text, "Script (<task>):" and the script, or empty. */
  context: string;
  /** The text or item id the question belongs to. */
  host: string;
  prompt: string;
  options: string[];
  /** The key letter, or for build items the reply. */
  key: string;
  kind: "mcq" | "build";
  task: string;
}

export const judgeCriteria: Readonly<Record<string, string>> = {
  J1: "No background knowledge: everything needed is in the text, audio or task.",
  J2: "Language suited to second-language test takers: clear, coherent, at the module's level, culturally accessible.",
  J3: "Contexts are not limited to North America: not every setting is a US campus.",
  J4: "Multiple-choice items fit their task specification, have exactly one correct answer, and plausible, attractive distractors.",
  J5: "Writing and speaking prompts generate a fair, scorable response and are accessible across a range of proficiency levels.",
  J6: "Complete the Words paragraph: a coherent, self-contained unit on a common topic; no jargon, not heavy with proper nouns, standard written English, not chat or dialogue.",
  J7: "Daily-life texts are authentic genres (signs, schedules, messages…), with nonlinear formats, telegraphic language or common idioms where natural.",
  J8: "Listening scripts sound spoken; talks show organisation (comparison, contrast, cause and effect); announcements are set in a classroom or at a school event.",
  J9: "Listen and Repeat: one coherent scene that gives a reason to repeat, sentences growing in length and structure, all grammatical.",
  J10: "Interview: a credible frame (a research study, a scholarship), questions moving from personal facts to preferences, opinions and broader or hypothetical questions, natural spoken features.",
  J11: "Email: the recipient and purpose are explicit, so register and social conventions can be judged; an academic or social situation.",
  J12: "Discussion: the professor frames the topic and asks an opinion question; the two students take different positions.",
  J13: "Facts are accurate and current; names, numbers and details are consistent across the text, questions and options.",
  J14: "Fairness: no topics, stereotypes or assumed lifestyles that the ETS fairness guidelines rule out.",
};

// ---- items and units --------------------------------------------------------------

function mcqItems(questions: readonly DraftQuestion[], host: string, context: string, task: string): SecondCheckItem[] {
  return questions.map((q, i) => {
    const key = keyIndex(q.answer);
    return {
      id: `${host}.${i + 1}`,
      context,
      host,
      prompt: q.prompt,
      options: q.options,
      key: key >= 0 ? optionLetters[key] : q.answer,
      kind: "mcq",
      task,
    };
  });
}

export function secondCheckItems(draft: ModuleDraft): SecondCheckItem[] {
  switch (draft.section) {
    case "reading":
      return [
        ...draft.reading.daily.flatMap((t, i) => mcqItems(t.questions, `D${i + 1}`, t.text, "daily")),
        ...draft.reading.academic.flatMap((a, i) => mcqItems(a.questions, `A${i + 1}`, a.text, "academic")),
      ];
    case "listening":
      return draft.listening.flatMap((item, i) =>
        mcqItems(item.questions, `L${i + 1}`, `Script (${item.task}):\n${listeningScript(item)}`, item.task),
      );
    case "writing":
      return draft.writing.build.map((item, i) => ({
        id: `W${i + 1}`,
        context: "",
        host: `W${i + 1}`,
        prompt: item.context,
        options: [...item.chunks, ...(item.distractor ? [item.distractor] : [])].sort((a, b) => a.localeCompare(b)),
        key: item.chunks.join(" ").replace(/\s+/g, " ").trim(),
        kind: "build",
        task: "build",
      }));
    case "speaking":
      return [];
  }
}

function questionIds(host: string, questions: readonly unknown[]): string[] {
  return [host, ...questions.map((_, i) => `${host}.${i + 1}`)];
}

/** Every unit id of a draft. */
export function unitIds(draft: ModuleDraft): string[] {
  switch (draft.section) {
    case "reading":
      return [
        ...draft.reading.completeWords.map((_, i) => `C${i + 1}`),
        ...draft.reading.daily.flatMap((t, i) => questionIds(`D${i + 1}`, t.questions)),
        ...draft.reading.academic.flatMap((a, i) => questionIds(`A${i + 1}`, a.questions)),
      ];
    case "listening":
      return draft.listening.flatMap((item, i) => questionIds(`L${i + 1}`, item.questions));
    case "writing":
      return [...draft.writing.build.map((_, i) => `W${i + 1}`), "EMAIL", "DISCUSSION"];
    case "speaking":
      return ["REPEAT", "INTERVIEW"];
  }
}

// ---- reading replies ---------------------------------------------------------------

type Obj = Record<string, unknown>;

function trimmed(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

/** The reply's list member, objects only. */
function replyObjects(reply: unknown, member: string): Obj[] {
  const list = isPlainObject(reply) ? reply[member] : undefined;
  return Array.isArray(list) ? list.filter(isPlainObject) : [];
}

/** Entries by id (trimmed, upper-cased); the first entry of an id wins. */
function entriesById(reply: unknown): Map<string, Obj> {
  const byId = new Map<string, Obj>();
  for (const entry of replyObjects(reply, "items")) {
    const id = trimmed(entry.id).toUpperCase();
    if (!byId.has(id)) byId.set(id, entry);
  }
  return byId;
}

function letterOf(answer: string): string {
  return answer.charAt(0).toUpperCase();
}

/** A reply sentence as compared: lower case, no . , ! ? ; : or double quotes, single spaces. */
export function sentenceForm(text: string): string {
  return text
    .toLowerCase()
    .replace(/[.,!?;:"]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

// ---- blind solve --------------------------------------------------------------------

export const blindSolverSystem =
  "You are an experienced TOEFL iBT test reviewer working for a second, independent company. You sit a practice module someone else wrote, without its answer key. Use only the text or script given, never outside knowledge. Reply with one JSON object only.";

export const checkerQuestionTypes: readonly string[] = [
  "main idea",
  "factual detail",
  "vocabulary in context",
  "inference",
  "author's or speaker's purpose",
  "negative factual",
  "relationship between paragraphs",
  "implied meaning",
  "next action",
  "best response",
];

function letteredOptions(options: readonly string[]): string[] {
  return options.map((option, i) => `${optionLetters[i] ?? String(i + 1)}. ${option}`);
}

function blindItemLines(item: SecondCheckItem): string[] {
  if (item.kind === "build") return [`### ${item.id}`, `Speaker: ${item.prompt}`, `Chunks: ${item.options.join(" | ")}`];
  return [`### ${item.id}`, item.context, "", `Q: ${item.prompt}`, ...letteredOptions(item.options)];
}

export function blindSolvePrompt(items: readonly SecondCheckItem[]): string {
  return framedPrompt(
    [
      "Answer each item. For multiple choice give the letter; for Build a Sentence give the whole reply sentence made from the chunks (one chunk may not belong).",
      'Set "unsure" to true when a second answer is defensible or the text does not settle one answer.',
      `For each multiple-choice item also give its "type" (one of: ${checkerQuestionTypes.join(", ")}) and its difficulty "tier": easy (${tierDescriptions.easy}), middle (${tierDescriptions.mid}) or hard (${tierDescriptions.hard}).`,
    ],
    items.flatMap(blindItemLines),
    'Reply format: {"items": [{"id": string, "answer": string, "unsure": boolean, "type": string, "tier": "easy"|"middle"|"hard"}]}',
  );
}

const tierWords: Readonly<Record<string, Tier>> = { easy: "easy", middle: "mid", mid: "mid", hard: "hard" };

interface SolvedItem {
  item: SecondCheckItem;
  type?: string;
  tier?: Tier;
}

function solveMeasure(item: SecondCheckItem, entry: Obj | undefined): Measure {
  if (!entry) return measure("K1", item.id, false, "답 없음", "the second checker gave no answer");
  const answer = trimmed(entry.answer);
  const matches = item.kind === "mcq" ? answer !== "" && letterOf(answer) === item.key : sentenceForm(answer) === sentenceForm(item.key);
  const unsure = entry.unsure === true;
  if (matches && unsure) {
    return measure("K1", item.id, false, "애매함", "a second checker found another answer defensible; make the key the only one");
  }
  if (matches) return measure("K1", item.id, true, "일치", "");
  return measure(
    "K1",
    item.id,
    false,
    `다른 답 ${answer || "(없음)"}`,
    `a second checker answered ${answer || "nothing"}; make the key the only defensible answer`,
  );
}

function typeMeasure(host: string, task: string, types: string[]): Measure[] {
  const count = (...wanted: string[]) => types.filter((t) => wanted.includes(t)).length;
  const value = types.join(", ");
  if (task === "academic") {
    const ok =
      count("vocabulary in context") === 1 &&
      count("factual detail", "negative factual") >= 1 &&
      count("main idea", "relationship between paragraphs") >= 1 &&
      count("author's or speaker's purpose") >= 1 &&
      count("negative factual") <= 1;
    const fix =
      "the second checker read the question types as listed; the passage needs exactly one vocabulary item, a factual detail, a main idea or paragraph relationship, an author's purpose, and at most one negative factual item";
    return [measure("K3", host, ok, value, fix)];
  }
  if (task === "lecture") {
    const ok = types[0] === "main idea" && types.includes("author's or speaker's purpose");
    const fix =
      "the second checker read question 1 as not on the main topic, or found no question on why the speaker mentions something";
    return [measure("K3", host, ok, value, fix)];
  }
  return [];
}

function typeMeasures(solved: readonly SolvedItem[]): Measure[] {
  const hosts: { host: string; task: string; types: string[] }[] = [];
  for (const { item, type } of solved) {
    if (item.kind !== "mcq") continue;
    let host = hosts.find((h) => h.host === item.host);
    if (!host) {
      host = { host: item.host, task: item.task, types: [] };
      hosts.push(host);
    }
    if (type) host.types.push(type);
  }
  return hosts.flatMap((h) => typeMeasure(h.host, h.task, h.types));
}

const directionWords: Record<Tier, string> = { easy: "easier", mid: "middle", hard: "harder" };

function tierMeasures(draft: ModuleDraft, solved: readonly SolvedItem[]): Measure[] {
  const mcq = solved.filter((s) => s.item.kind === "mcq");
  if (!draft.module || mcq.length === 0) return [];
  const target = splitDifficulty(mcq.length, difficultyMix[draft.module]);
  const counts: Record<Tier, number> = { easy: 0, mid: 0, hard: 0 };
  for (const s of mcq) if (s.tier) counts[s.tier] += 1;
  const tolerance = Math.max(1, Math.round(0.2 * mcq.length));
  const value = `쉬움 ${counts.easy} · 보통 ${counts.mid} · 어려움 ${counts.hard} (목표 ${target.easy}·${target.mid}·${target.hard})`;
  if (tiers.every((t) => Math.abs(counts[t] - target[t]) <= tolerance)) return [measure("K4", "MODULE", true, value, "")];
  const over = tiers.filter((t) => counts[t] > target[t] + tolerance);
  const short = tiers.filter((t) => counts[t] < target[t] - tolerance);
  const direction: Tier =
    short.length > 0
      ? short.reduce((best, t) => (target[t] - counts[t] > target[best] - counts[best] ? t : best), short[0])
      : over[0] === "hard" || over[0] === "easy"
        ? "mid"
        : "hard";
  const excess = Math.max(1, ...over.map((t) => counts[t] - target[t]));
  const fix = `make this question ${directionWords[direction]} (${tierDescriptions[direction]})`;
  const items = mcq
    .filter((s) => s.tier !== undefined && over.includes(s.tier))
    .slice(0, excess)
    .map((s) => measure("K4", s.item.id, false, s.tier as string, fix));
  return [measure("K4", "MODULE", false, value, `the module's tiers are off: ${value}`), ...items];
}

export function blindSolveMeasures(draft: ModuleDraft, items: readonly SecondCheckItem[], reply: unknown): Measure[] {
  const byId = entriesById(reply);
  const solved: SolvedItem[] = [];
  const k1 = items.map((item) => {
    const entry = byId.get(item.id.toUpperCase());
    const result: SolvedItem = { item };
    if (entry && item.kind === "mcq") {
      const type = trimmed(entry.type).toLowerCase();
      if (type !== "") result.type = type;
      const tier = trimmed(entry.tier).toLowerCase();
      if (Object.hasOwn(tierWords, tier)) result.tier = tierWords[tier];
    }
    solved.push(result);
    return solveMeasure(item, entry);
  });
  return [...k1, ...typeMeasures(solved), ...tierMeasures(draft, solved)];
}

// ---- options-only solve ----------------------------------------------------------------

export const optionsOnlySystem =
  'You are checking whether listening questions can be answered without the audio. You see only each question and its options, never the script. Answer only when the options themselves make one choice clearly right; otherwise answer "". Reply with one JSON object only.';

export const optionsOnlyFix =
  "answerable from the options alone, without the audio. Rewrite the options so that only the audio decides: every distractor on the same topic and at the same level of generality as the key, true-sounding (not false by common knowledge), as specific as the key, with no more extreme words (always, never, only) than the key; the key must not echo the question's words more than the distractors";

export function optionsOnlyPrompt(items: readonly SecondCheckItem[]): string {
  return framedPrompt(
    [
      'For each item give the letter you would choose from the options alone, or "" if you cannot tell, and "confident": true only when the options alone make that choice clearly right.',
    ],
    items.flatMap((item) => [`### ${item.id}`, `Q: ${item.prompt}`, ...letteredOptions(item.options)]),
    'Reply format: {"items": [{"id": string, "answer": "A"|"B"|"C"|"D"|"", "confident": boolean}]}',
  );
}

export function optionsOnlyMeasures(items: readonly SecondCheckItem[], reply: unknown): Measure[] {
  const byId = entriesById(reply);
  const judged = items.map((item) => {
    const entry = byId.get(item.id.toUpperCase());
    const answer = trimmed(entry?.answer);
    const right = answer !== "" && letterOf(answer) === item.key;
    return { item, right, sure: right && entry?.confident === true, lecture: item.task === "lecture" };
  });
  const tooMany = judged.filter((j) => j.sure && !j.lecture).length > 1;
  const perItem = judged.map((j) => {
    if (j.sure && j.lecture) return measure("K2", j.item.id, true, "선택지만으로 맞힘 (강의는 세지 않음)", "");
    if (j.sure && tooMany) return measure("K2", j.item.id, false, "선택지만으로 맞힘", optionsOnlyFix);
    if (j.sure) return measure("K2", j.item.id, true, "선택지만으로 맞힘 (1개까지 허용)", "");
    return measure("K2", j.item.id, true, "음성 필요", "");
  });
  const outside = judged.filter((j) => !j.lecture);
  const right = outside.filter((j) => j.right).length;
  const moduleOk = outside.length === 0 || right / outside.length <= 0.4;
  const moduleMeasure = measure(
    "K2",
    "MODULE",
    moduleOk,
    `선택지만으로 ${right}/${outside.length} (강의 제외)`,
    `outside the talks the options alone get ${right}/${outside.length} right; make the distractors as plausible as the key without the audio`,
  );
  const adjusted = perItem.map((m, i) =>
    !moduleOk && m.ok && judged[i].right && !judged[i].lecture ? measure("K2", m.unit, false, "선택지만으로 맞힘", optionsOnlyFix) : m,
  );
  return [...adjusted, moduleMeasure];
}

// ---- content and fairness review ------------------------------------------------------------

export const reviewerSystem =
  "You are the content and fairness reviewer of a second, independent company, reviewing a TOEFL iBT practice module someone else wrote, with its answer key. Report only real failures of the criteria you are given; fine style is not a failure. Reply with one JSON object only.";

function judgeIds(section: string): string[] {
  return criteriaForSection(section)
    .filter((c) => c.kind === "judge")
    .map((c) => c.id);
}

function questionBlock(host: string, questions: readonly DraftQuestion[]): string[] {
  return questions.map((q, i) =>
    [`${host}.${i + 1} Q: ${q.prompt}`, ...letteredOptions(q.options), `Key: ${q.answer}`].join("\n"),
  );
}

function textBlock(heading: string, text: string, host: string, questions: readonly DraftQuestion[]): string {
  return [heading, text, "", questionBlock(host, questions).join("\n\n")].join("\n");
}

function unitBlocks(draft: ModuleDraft): string[] {
  switch (draft.section) {
    case "reading":
      return [
        ...draft.reading.completeWords.map(
          (p, i) => `### C${i + 1} (Complete the Words paragraph; the app removes letters itself)\n${p.paragraph}`,
        ),
        ...draft.reading.daily.map((t, i) => textBlock(`### D${i + 1} (Daily Life, ${t.genre})`, t.text, `D${i + 1}`, t.questions)),
        ...draft.reading.academic.map((a, i) =>
          textBlock(`### A${i + 1} (Academic passage "${a.title}")`, a.text, `A${i + 1}`, a.questions),
        ),
      ];
    case "listening":
      return draft.listening.map((item, i) =>
        textBlock(`### L${i + 1} (${item.task})`, listeningScript(item), `L${i + 1}`, item.questions),
      );
    case "writing": {
      const { build, email, discussion } = draft.writing;
      return [
        ...build.map((item, i) =>
          [
            `### W${i + 1} (Build a Sentence)`,
            `Speaker: ${item.context}`,
            `Reply: ${item.chunks.join(" ")}${item.distractor ? ` (extra chunk: ${item.distractor})` : ""}`,
          ].join("\n"),
        ),
        ["### EMAIL", `To: ${email.to}`, `Subject: ${email.subject}`, email.situation, "The email must:", ...email.tasks.map((t) => `- ${t}`)].join("\n"),
        [
          `### DISCUSSION (${discussion.course})`,
          `Professor: ${discussion.professor}`,
          `${discussion.student1.name}: ${discussion.student1.post}`,
          `${discussion.student2.name}: ${discussion.student2.post}`,
        ].join("\n"),
      ];
    }
    case "speaking": {
      const { repeat, interview } = draft.speaking;
      return [
        [`### REPEAT (${repeat.setting})`, ...repeat.sentences.map((s, i) => `${i + 1}. ${s}`)].join("\n"),
        ["### INTERVIEW", interview.intro, ...interview.questions.map((q, i) => `Q${i + 1}. ${q}`)].join("\n"),
      ];
    }
  }
}

export function reviewerPrompt(draft: ModuleDraft): string {
  const scope = draft.module ? ` module (${draft.module})` : " section";
  return [
    `Review this ${draft.section.toUpperCase()}${scope} against each criterion. For every failure give the criterion id, the id of the unit it is in (a text, a question such as D1.2, or a task), and what is wrong.`,
    "",
    "# Criteria",
    ...judgeIds(draft.section).map((id) => `- ${id}: ${judgeCriteria[id]}`),
    "",
    unitBlocks(draft).join("\n\n"),
    "",
    'Reply format: {"faults": [{"criterion": string, "unit": string, "fault": string}]}',
  ].join("\n");
}

export function judgeMeasures(draft: ModuleDraft, reply: unknown): Measure[] {
  const ids = judgeIds(draft.section);
  const units = new Set(unitIds(draft));
  const faults = replyObjects(reply, "faults")
    .map((f) => ({
      criterion: trimmed(f.criterion).toUpperCase(),
      unit: trimmed(f.unit).toUpperCase().replace(/^#+/, "").trim(),
      fault: trimmed(f.fault),
    }))
    .filter((f) => f.fault !== "" && ids.includes(f.criterion));
  return ids.flatMap((id) => {
    const own = faults.filter((f) => f.criterion === id);
    if (own.length === 0) return [measure(id, "MODULE", true, "통과", "")];
    return own.map((f) => measure(id, units.has(f.unit) ? f.unit : "MODULE", false, [...f.fault].slice(0, 120).join(""), f.fault));
  });
}

// ---- the three asks ------------------------------------------------------------------

export type SecondCheckResult = { measures: Measure[] } | { error: string };

/**
 * Runs the second AI's asks for one module, one after another. A cancellation
 * passes through; any other failure gives {error} and keeps no Measures.
 */
export async function runSecondChecks(
  ask: (system: string, prompt: string) => Promise<string>,
  draft: ModuleDraft,
  isCancel: (error: unknown) => boolean,
): Promise<SecondCheckResult> {
  try {
    const items = secondCheckItems(draft);
    const measures: Measure[] = [];
    if (items.length > 0) {
      const prompt = blindSolvePrompt(items);
      measures.push(...(await askJson(() => ask(blindSolverSystem, prompt), (r) => blindSolveMeasures(draft, items, r))));
      if (draft.section === "listening") {
        const optionsPrompt = optionsOnlyPrompt(items);
        measures.push(...(await askJson(() => ask(optionsOnlySystem, optionsPrompt), (r) => optionsOnlyMeasures(items, r))));
      }
    }
    const review = reviewerPrompt(draft);
    measures.push(...(await askJson(() => ask(reviewerSystem, review), (r) => judgeMeasures(draft, r))));
    return { measures };
  } catch (error) {
    if (isCancel(error)) throw error;
    return { error: error instanceof Error ? error.message : String(error) };
  }
}
