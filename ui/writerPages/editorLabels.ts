// Labels of the set editor's fields as a learner reads the set: the passage
// title and question number of the built set, the option letter, and the
// part of a task, in place of the draft's data paths.
import { buildSectionSets, itemsInTaskOrder } from "../writer/builders";
import type { ModuleDraft } from "../writer/drafts";
import { optionLetters } from "../writer/examFormat";
import { draftToPart } from "./editedSets";

export type FieldPath = readonly (string | number)[];

interface SeenPassage {
  title: string;
  numbers: number[];
}

/** Where a text of a draft ends up: keyed by draft index, list name and index in the list. */
export type SeenPassages = ReadonlyMap<string, SeenPassage>;

const readingLists = ["completeWords", "daily", "academic"] as const;

function passageKey(draft: number, list: string, index: number): string {
  return `${draft}|${list}|${index}`;
}

/** The built set's passage of every reading or listening text, in the order the builder writes them. */
export function seenPassages(drafts: readonly ModuleDraft[]): SeenPassages {
  const seen = new Map<string, SeenPassage>();
  const section = drafts[0]?.section;
  if (section !== "reading" && section !== "listening") return seen;
  const passages = buildSectionSets(section, drafts.map(draftToPart), "")[0]?.test.passages ?? [];
  let next = 0;
  const take = (key: string) => {
    const passage = passages[next++];
    seen.set(key, { title: passage?.title ?? "", numbers: (passage?.groups ?? []).flatMap((g) => g.questions.map((q) => q.number)) });
  };
  drafts.forEach((draft, i) => {
    if (draft.section === "reading") for (const list of readingLists) draft.reading[list].forEach((_, k) => take(passageKey(i, list, k)));
    if (draft.section === "listening") for (const item of itemsInTaskOrder(draft.listening)) take(passageKey(i, "items", draft.listening.indexOf(item)));
  });
  return seen;
}

const textFields: Readonly<Record<string, string>> = { title: "제목", genre: "종류", text: "본문", paragraph: "문단" };
const questionFields: Readonly<Record<string, string>> = { prompt: "질문", answer: "정답", type: "문항 유형" };

function textFieldLabel(passage: SeenPassage | undefined, field: FieldPath, roleOf: (speaker: string) => string): string | null {
  const title = passage?.title ?? "";
  const [first, at, part, option] = field;
  if (field.length === 1 && typeof first === "string" && Object.hasOwn(textFields, first)) return `${title} · ${textFields[first]}`;
  if (first === "questions" && typeof at === "number") {
    const number = `${passage?.numbers[at] ?? at + 1}번`;
    if (part === "options" && typeof option === "number") return `${title} · ${number} 선택지 ${optionLetters[option] ?? option + 1}`;
    if (typeof part === "string" && Object.hasOwn(questionFields, part)) return `${title} · ${number} ${questionFields[part]}`;
  }
  if (first === "speakers" && typeof at === "string" && part === "role") return `${title} · 화자 ${at} 역할`;
  if (first === "turns" && typeof at === "number" && part === "text") return `${title} · 대사 ${at + 1}${roleOf(String(at))}`;
  return null;
}

const taskFields: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  email: { title: "이름", to: "받는 사람", subject: "제목", situation: "상황", tasks: "할 일", sample: "모범 답안" },
  discussion: { title: "이름", course: "과목", professor: "교수의 글", question: "교수의 질문", sample: "모범 답안" },
  repeat: { title: "이름", setting: "장면" },
  interview: { title: "이름", intro: "도입" },
};
const taskTitles: Readonly<Record<string, string>> = {
  email: "Write an Email",
  discussion: "Academic Discussion",
  repeat: "Listen and Repeat",
  interview: "Interview",
};
const buildFields: Readonly<Record<string, string>> = { context: "상대의 말", distractor: "남는 덩어리" };

function taskFieldLabel(task: string, field: FieldPath): string | null {
  const [first, at] = field;
  const base = taskTitles[task] ?? task;
  if (task === "repeat" && first === "sentences" && typeof at === "number") return `Listen and Repeat ${at + 1}`;
  if (task === "interview" && typeof at === "number" && (first === "questions" || first === "samples")) {
    return `Interview ${at + 1} · ${first === "questions" ? "질문" : "모범 답안"}`;
  }
  if ((first === "student1" || first === "student2") && (at === "name" || at === "post")) {
    return `${base} · 학생 ${first.slice(-1)} ${at === "name" ? "이름" : "글"}`;
  }
  const name = typeof first === "string" && Object.hasOwn(taskFields[task] ?? {}, first) ? taskFields[task][first] : null;
  if (name === null) return null;
  return typeof at === "number" ? `${base} · ${name} ${at + 1}` : `${base} · ${name}`;
}

function writingFieldLabel(field: FieldPath): string | null {
  const [first, at, part, chunk] = field;
  if (first === "build" && typeof at === "number") {
    const base = `Build a Sentence ${at + 1}번`;
    if (part === "chunks" && typeof chunk === "number") return `${base} · 덩어리 ${chunk + 1}`;
    if (typeof part === "string" && Object.hasOwn(buildFields, part)) return `${base} · ${buildFields[part]}`;
    return null;
  }
  return typeof first === "string" ? taskFieldLabel(first, field.slice(1)) : null;
}

/** The label of the field at `path` ([draft index, section, ...]) of the editor's drafts. */
export function fieldLabel(drafts: readonly ModuleDraft[], seen: SeenPassages, path: FieldPath): string {
  const [i, section, ...rest] = path;
  const draft = typeof i === "number" ? drafts[i] : undefined;
  let label: string | null = null;
  if (draft?.section === "reading" && typeof rest[0] === "string" && typeof rest[1] === "number") {
    label = textFieldLabel(seen.get(passageKey(i as number, rest[0], rest[1])), rest.slice(2), () => "");
  } else if (draft?.section === "listening" && typeof rest[0] === "number") {
    const item = draft.listening[rest[0]];
    const roleOf = (turn: string) => {
      const speaker = item?.turns[Number(turn)]?.speaker ?? "";
      const role = item && Object.hasOwn(item.speakers, speaker) ? item.speakers[speaker].role : speaker;
      return role ? ` (${role})` : "";
    };
    label = textFieldLabel(seen.get(passageKey(i as number, "items", rest[0])), rest.slice(1), roleOf);
  } else if (draft?.section === "writing") label = writingFieldLabel(rest);
  else if (draft?.section === "speaking" && typeof rest[0] === "string") label = taskFieldLabel(rest[0], rest.slice(1));
  return label ?? [section, ...rest].join(" › ");
}

/**
 * What the labels are made of beyond the paths: the passages' titles and
 * numbers and the speakers' roles. Two drafts lists with the same text here
 * label every field alike.
 */
export function labelInputs(drafts: readonly ModuleDraft[], seen: SeenPassages): string {
  const roles = drafts.map((draft) =>
    draft.section === "listening" ? draft.listening.map((item) => [item.speakers, item.turns.map((turn) => turn.speaker)]) : draft.section,
  );
  return JSON.stringify([[...seen], roles]);
}
