// Finished drafts to practice sets, each with its unit list (one entry per
// passage) so the set can later be read back into drafts. The builders make
// the Complete the Words blanks, rotate keys, number questions through the set
// and order the chunks of Build a Sentence items.
import type { PracticeSet, SetGroup, SetPassage, SetQuestion } from "../model/set";
import {
  setOwn,
  type BuildItem,
  type DraftQuestion,
  type ListeningItem,
  type ReadingDraft,
  type SetUnit,
  type SpeakerMap,
  type SpeakingDraft,
  type WritingDraft,
} from "./drafts";
import { blankCompleteWords, listeningTasks, optionLetters, rotateKeys, type ModuleId } from "./examFormat";
import { givenPositions, questionOpening } from "./textHelpers";

export interface BuiltSet {
  test: PracticeSet;
  units: SetUnit[];
}

/** Question numbers and the running count of multiple-choice questions through one set. */
class Numbering {
  next = 1;
  mcqBefore = 0;

  mcqGroup(questions: readonly DraftQuestion[]): SetGroup {
    const rotated = rotateKeys(questions, this.mcqBefore);
    this.mcqBefore += questions.length;
    return {
      type: "mcq",
      questions: rotated.map((q) => ({
        number: this.next++,
        prompt: q.prompt,
        options: q.options.map((text, i) => ({ key: optionLetters[i] ?? String(i + 1), text })),
        answer: [q.answer.trim().charAt(0).toUpperCase()],
      })),
    };
  }
}

/** Drops members that would be empty, so stored sets carry no empty module, audio, sample or frame. */
function present<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined && v !== "")) as T;
}

export interface ReadingModuleInput {
  module: ModuleId;
  draft: ReadingDraft;
}

export function buildReadingSet(modules: readonly ReadingModuleInput[], title: string): BuiltSet {
  const numbering = new Numbering();
  const passages: SetPassage[] = [];
  const units: SetUnit[] = [];
  for (const { module, draft } of modules) {
    for (const paragraph of draft.completeWords) {
      const blanked = blankCompleteWords(paragraph.paragraph, numbering.next);
      numbering.next += blanked.questions.length;
      const questions: SetQuestion[] = blanked.questions.map((q) => ({ number: q.number, prompt: q.prompt, answer: [...q.answer] }));
      passages.push(
        present({
          title: paragraph.title || "Complete the Words",
          body: blanked.body,
          groups: [{ type: "cword", instructions: "Fill in the missing letters in the paragraph.", questions }],
          module,
        }),
      );
      units.push({ task: "cword", module });
    }
    for (const text of draft.daily) {
      const genre = text.genre ? ` (${text.genre})` : "";
      passages.push(
        present({ title: (text.title || "Read in Daily Life") + genre, body: text.text, groups: [numbering.mcqGroup(text.questions)], module }),
      );
      units.push(present({ task: "daily", genre: text.genre, module }));
    }
    for (const passage of draft.academic) {
      passages.push(
        present({ title: passage.title || "Read an Academic Passage", body: passage.text, groups: [numbering.mcqGroup(passage.questions)], module }),
      );
      units.push({ task: "academic", module });
    }
  }
  return { test: { title, kind: "reading", passages }, units };
}

/**
 * The speakers as a script names them: a role that two or more speakers of
 * the item share becomes the role followed by " A", " B", … in the order of
 * the item's speakers, so the speakers stay apart in the stored script.
 */
export function labelledSpeakers(speakers: SpeakerMap): SpeakerMap {
  const entries = Object.entries(speakers);
  const sharing = (role: string) => entries.filter(([, s]) => s.role !== "" && s.role === role).length > 1;
  const seen = new Map<string, number>();
  const labelled: SpeakerMap = {};
  for (const [id, speaker] of entries) {
    let role = speaker.role;
    if (sharing(role)) {
      const n = seen.get(role) ?? 0;
      seen.set(role, n + 1);
      role = `${role} ${speakerLetter(n)}`;
    }
    setOwn(labelled, id, { ...speaker, role });
  }
  return labelled;
}

/** A, B, … Z, then AA, AB, … for speakers beyond the alphabet. */
function speakerLetter(n: number): string {
  const letter = String.fromCharCode(65 + (n % 26));
  return n < 26 ? letter : speakerLetter(Math.floor(n / 26) - 1) + letter;
}

/** One line per turn: the speaker's label (its role, or its id when it has none) and the text. */
export function listeningScript(item: ListeningItem): string {
  const speakers = labelledSpeakers(item.speakers);
  return item.turns
    .map((turn) => {
      const speaker = Object.hasOwn(speakers, turn.speaker) ? speakers[turn.speaker] : undefined;
      return `${speaker?.role || turn.speaker}: ${turn.text}`;
    })
    .join("\n");
}

/** Items ordered by task (response, conversation, announcement, lecture); one task keeps its order. */
export function itemsInTaskOrder(items: readonly ListeningItem[]): ListeningItem[] {
  return listeningTasks.flatMap((task) => items.filter((item) => item.task === task));
}

export interface ListeningModuleInput {
  module: ModuleId;
  draft: ListeningItem[];
  /** Archived audio names per item, in task order. */
  audio?: readonly string[];
}

export function buildListeningSet(modules: readonly ListeningModuleInput[], title: string): BuiltSet {
  const numbering = new Numbering();
  const passages: SetPassage[] = [];
  const units: SetUnit[] = [];
  for (const { module, draft, audio } of modules) {
    itemsInTaskOrder(draft).forEach((item, i) => {
      passages.push(
        present({
          title: item.title || item.task,
          body: listeningScript(item),
          groups: [numbering.mcqGroup(item.questions)],
          audio: audio?.[i],
          module,
        }),
      );
      units.push({ task: item.task, speakers: labelledSpeakers(item.speakers), module });
    });
  }
  return { test: { title, kind: "listening", passages }, units };
}

/** Display order of Build a Sentence chunks: fixed, never the right order of the chunks to place at the start. */
export function shuffleChunks(chunks: readonly string[], n: number): string[] {
  const keyed = chunks.map((chunk, i) => ({ chunk, key: (5 * i + 2) % chunks.length }));
  const order = keyed.sort((a, b) => a.key - b.key).map((k) => k.chunk);
  if (order.slice(0, n).join(" ") === chunks.slice(0, n).join(" ")) order.push(order.shift() as string);
  return order;
}

export function replySentence(chunks: readonly string[]): string {
  const joined = chunks.join(" ");
  const sentence = joined.charAt(0).toUpperCase() + joined.slice(1);
  return sentence + (questionOpening(joined) ? "?" : ".");
}

function buildQuestion(item: BuildItem, number: number): SetQuestion {
  const given = new Set(givenPositions(item));
  const toPlace = item.chunks.filter((_, i) => !given.has(i));
  const offered = item.distractor ? [...toPlace, item.distractor] : toPlace;
  const question: SetQuestion = {
    number,
    prompt: item.context,
    options: shuffleChunks(offered, toPlace.length).map((text, i) => ({ key: String(i + 1), text })),
    answer: [replySentence(item.chunks)],
  };
  if (given.size > 0 && toPlace.length > 0) {
    const frame = item.chunks.map((chunk, i) => (given.has(i) ? chunk : "___")).join(" ");
    question.frame = frame.charAt(0).toUpperCase() + frame.slice(1);
  }
  return question;
}

export function buildSentenceSet(draft: WritingDraft, title: string): BuiltSet {
  const passage: SetPassage = {
    title: "Build a Sentence",
    body: "Make an appropriate sentence. Put the chunks in the correct order to reply to the other speaker. One chunk may not be needed.",
    groups: [
      {
        type: "build",
        instructions: "Click the chunks in order to build the reply.",
        questions: draft.build.map((item, i) => buildQuestion(item, i + 1)),
      },
    ],
  };
  return { test: { title, kind: "writing", passages: [passage] }, units: [{ task: "build" }] };
}

export function buildEmailDiscussionSet(draft: WritingDraft, title: string): BuiltSet {
  const { email, discussion } = draft;
  const emailBody = [
    email.situation,
    email.to ? `To: ${email.to}` : "",
    email.subject ? `Subject: ${email.subject}` : "",
    "In your email, do the following:",
    ...email.tasks.map((task) => `• ${task}`),
    "Write as much as you can and in complete sentences. You have 7 minutes.",
  ].filter((p) => p !== "");
  const course = discussion.course ? ` on ${discussion.course}` : "";
  const discussionBody = [
    `Your professor is teaching a class${course}. Write a post responding to the professor's question. In your response, express and support your opinion and make a contribution to the discussion in your own words. An effective response will contain at least 100 words. You have 10 minutes.`,
    `Professor: ${discussion.professor}`,
    ...[discussion.student1, discussion.student2].map((s) => `${s.name}: ${s.post}`),
  ];
  const passages: SetPassage[] = [
    present({ title: "Write an Email", body: emailBody.join("\n\n"), sample: email.sample, groups: [] }),
    present({ title: "Academic Discussion", body: discussionBody.join("\n\n"), sample: discussion.sample, groups: [] }),
  ];
  return { test: { title, kind: "writing", passages }, units: [{ task: "email" }, { task: "discussion" }] };
}

export function buildSpeakingSet(draft: SpeakingDraft, title: string, audio?: readonly string[]): BuiltSet {
  const { intro, questions, samples } = draft.interview;
  const bodies = [
    ...draft.repeat.sentences.map((sentence, i) => ({ title: `Listen and Repeat ${i + 1}`, body: sentence, sample: "" })),
    ...questions.map((q, i) => ({
      title: `Interview ${i + 1}`,
      body: i === 0 && intro ? `${intro}\n\n${q}` : q,
      sample: samples[i] ?? "",
    })),
  ];
  const passages = bodies.map((p, i) => present<SetPassage>({ ...p, groups: [], audio: audio?.[i] }));
  const units: SetUnit[] = [
    ...draft.repeat.sentences.map((): SetUnit => ({ task: "repeat" })),
    ...questions.map((): SetUnit => ({ task: "interview" })),
  ];
  return { test: { title, kind: "speaking", passages }, units };
}

/** A finished part of a section: a module's draft (reading, listening) or the whole section's. */
export interface FinishedPart {
  module?: ModuleId;
  reading?: ReadingDraft;
  listening?: ListeningItem[];
  writing?: WritingDraft;
  speaking?: SpeakingDraft;
  /** Archived audio names: per listening item in task order, or per speaking passage. */
  audio?: string[];
}

export function buildSectionSets(section: string, parts: readonly FinishedPart[], stamp: string): BuiltSet[] {
  switch (section) {
    case "reading":
      return [
        buildReadingSet(
          parts.flatMap((p) => (p.reading ? [{ module: p.module ?? "router", draft: p.reading }] : [])),
          `Reading ${stamp}`,
        ),
      ];
    case "listening":
      return [
        buildListeningSet(
          parts.flatMap((p) => (p.listening ? [{ module: p.module ?? "router", draft: p.listening, audio: p.audio }] : [])),
          `Listening ${stamp}`,
        ),
      ];
    case "writing": {
      const draft = parts.find((p) => p.writing)?.writing;
      if (!draft) return [];
      const pair = `Writing: ${draft.email.title || "Email"} / ${draft.discussion.title || "Discussion"}`;
      return [buildSentenceSet(draft, `Writing: Build a Sentence ${stamp}`), buildEmailDiscussionSet(draft, pair)];
    }
    case "speaking": {
      const part = parts.find((p) => p.speaking);
      if (!part?.speaking) return [];
      const { repeat, interview } = part.speaking;
      return [buildSpeakingSet(part.speaking, `Speaking: ${repeat.title || "Listen and Repeat"} / ${interview.title || "Interview"}`, part.audio)];
    }
    default:
      return [];
  }
}

/** The stamp of set titles: the generation's start in UTC to the minute, "2026-03-01 09:30". */
export function generationStamp(start: Date): string {
  return start.toISOString().slice(0, 16).replace("T", " ");
}
