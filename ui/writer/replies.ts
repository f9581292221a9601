// Normalisers that turn any parsed AI reply into a draft. They never throw: a
// missing or malformed value counts as empty, and the measures report it.
import { isPlainObject } from "../model/set";
import {
  emptySpeakingDraft,
  emptyWritingDraft,
  setOwn,
  type BuildItem,
  type DraftQuestion,
  type ListeningItem,
  type ListeningTask,
  type ReadingDraft,
  type Speaker,
  type SpeakerMap,
  type SpeakingDraft,
  type StudentPost,
  type WritingDraft,
} from "./drafts";

type Obj = Record<string, unknown>;

/** A string trimmed; anything else the empty string. */
export function trim(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function obj(value: unknown): Obj {
  return isPlainObject(value) ? value : {};
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function texts(value: unknown, dropEmpty: boolean): string[] {
  const all = list(value).map(trim);
  return dropEmpty ? all.filter((t) => t !== "") : all;
}

export function normalizeQuestion(value: unknown): DraftQuestion {
  const q = obj(value);
  const question: DraftQuestion = {
    id: trim(q.id),
    prompt: trim(q.prompt),
    options: texts(q.options, false),
    answer: trim(q.answer),
  };
  const type = trim(q.type);
  if (type !== "") question.type = type;
  return question;
}

function questions(value: unknown): DraftQuestion[] {
  return list(value).map(normalizeQuestion);
}

export function normalizeReadingDraft(reply: unknown): ReadingDraft {
  const r = obj(reply);
  return {
    completeWords: list(r.completeWords).map((v) => {
      const p = obj(v);
      return { title: trim(p.title), paragraph: trim(p.paragraph) };
    }),
    daily: list(r.daily).map((v) => {
      const d = obj(v);
      return { title: trim(d.title), genre: trim(d.genre), text: trim(d.text), questions: questions(d.questions) };
    }),
    academic: list(r.academic).map((v) => {
      const a = obj(v);
      return { title: trim(a.title), text: trim(a.text), questions: questions(a.questions) };
    }),
  };
}

const listeningTaskIds: readonly ListeningTask[] = ["response", "conversation", "announcement", "lecture"];

function normalizeListeningItem(value: unknown): ListeningItem {
  const item = obj(value);
  const speakers: SpeakerMap = {};
  for (const [id, raw] of Object.entries(obj(item.speakers))) {
    const s = obj(raw);
    setOwn<Speaker>(speakers, id, { role: trim(s.role) || `Speaker ${id}`, gender: s.gender === "male" ? "male" : "female" });
  }
  const turns = list(item.turns)
    .map((v) => {
      const t = obj(v);
      return { speaker: trim(t.speaker) || "A", text: trim(t.text) };
    })
    .filter((turn) => turn.text !== "");
  for (const turn of turns) {
    if (!Object.hasOwn(speakers, turn.speaker)) setOwn<Speaker>(speakers, turn.speaker, { role: `Speaker ${turn.speaker}`, gender: "female" });
  }
  const task = listeningTaskIds.find((t) => t === item.task) ?? "conversation";
  return { task, title: trim(item.title), speakers, turns, questions: questions(item.questions) };
}

/** A reply {"items": [...]} as a listening module's items. */
export function normalizeListeningDraft(reply: unknown): ListeningItem[] {
  return list(obj(reply).items).map(normalizeListeningItem);
}

function normalizeBuildItem(value: unknown): BuildItem {
  const b = obj(value);
  const item: BuildItem = { context: trim(b.context), chunks: texts(b.chunks, true), distractor: trim(b.distractor) };
  if (Array.isArray(b.given)) item.given = b.given.filter((g): g is number => Number.isInteger(g));
  return item;
}

function student(value: unknown, fallback: string): StudentPost {
  const s = obj(value);
  return { name: trim(s.name) || fallback, post: trim(s.post) };
}

export function normalizeWritingDraft(reply: unknown): WritingDraft {
  const r = obj(reply);
  const email = obj(r.email);
  const discussion = obj(r.discussion);
  return {
    ...emptyWritingDraft(),
    build: list(r.build).map(normalizeBuildItem),
    email: {
      title: trim(email.title),
      to: trim(email.to),
      subject: trim(email.subject),
      situation: trim(email.situation),
      tasks: texts(email.tasks, true),
      sample: trim(email.sample),
    },
    discussion: {
      title: trim(discussion.title),
      course: trim(discussion.course),
      professor: trim(discussion.professor),
      question: trim(discussion.question),
      student1: student(discussion.student1, "Claire"),
      student2: student(discussion.student2, "Andrew"),
      sample: trim(discussion.sample),
    },
  };
}

export function normalizeSpeakingDraft(reply: unknown): SpeakingDraft {
  const r = obj(reply);
  const repeat = obj(r.repeat);
  const interview = obj(r.interview);
  return {
    ...emptySpeakingDraft(),
    repeat: { title: trim(repeat.title), setting: trim(repeat.setting), sentences: texts(repeat.sentences, true) },
    interview: {
      title: trim(interview.title),
      intro: trim(interview.intro),
      questions: texts(interview.questions, true),
      samples: texts(interview.samples, false),
    },
  };
}
