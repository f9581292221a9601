// Saved sets back to drafts: the inverse of the set builders, so the format
// measures can run on the final sets, a recheck can hand the modules to the
// second AI again, and the audio job can rebuild speakers and turns.
import { isPlainObject, type PracticeSet, type SetModule, type SetPassage, type SetQuestion } from "../model/set";
import { splitParagraphs } from "../model/paragraphs";
import { frameWords as chunkWords } from "../model/validate";
import { labelledSpeakers } from "./builders";
import {
  emptyReadingDraft,
  emptySpeakingDraft,
  emptyWritingDraft,
  type BuildItem,
  type DraftQuestion,
  type ListeningItem,
  type ListeningTask,
  type ReadingDraft,
  type SetUnit,
  type SpeakerMap,
  type SpeakingDraft,
  type StudentPost,
  type Turn,
  type WritingDraft,
} from "./drafts";

export { splitParagraphs };

/** A saved set as the converters read it; every member may be missing. */
type SavedSet = Pick<PracticeSet, "passages"> | { passages?: SetPassage[] };

function passagesOf(set: SavedSet): SetPassage[] {
  return Array.isArray(set.passages) ? set.passages : [];
}

function questionsOf(passage: SetPassage): SetQuestion[] {
  return (passage.groups ?? []).flatMap((group) => group.questions ?? []);
}

export function questionToDraft(question: SetQuestion): DraftQuestion {
  return {
    prompt: question.prompt ?? "",
    options: (question.options ?? []).map((option) => option.text),
    answer: question.answer?.[0] ?? "",
  };
}

/** The Complete the Words paragraph with every blank marker replaced by its whole word. */
export function restoreBlanks(passage: SetPassage): string {
  const byNumber = new Map(questionsOf(passage).map((q) => [q.number, q]));
  return (passage.body ?? "").replace(/\[\[(\d+)\]\]/g, (_, n: string) => {
    const question = byNumber.get(Number(n));
    if (!question) return "";
    return question.answer?.[1] ?? `${question.prompt ?? ""}${question.answer?.[0] ?? ""}`;
  });
}

/** Passages paired with their units; passages without a unit are skipped. */
function withUnits(set: SavedSet, units: readonly SetUnit[]): { passage: SetPassage; unit: SetUnit }[] {
  return passagesOf(set).flatMap((passage, i) => (units[i] ? [{ passage, unit: units[i] }] : []));
}

/** Groups by module, in order of first appearance (passages without a module form one group). */
function byModule<T>(pairs: { passage: SetPassage; unit: SetUnit }[], start: () => T): { module?: SetModule; value: T; pairs: typeof pairs }[] {
  const groups: { module?: SetModule; value: T; pairs: typeof pairs }[] = [];
  for (const pair of pairs) {
    let group = groups.find((g) => g.module === pair.passage.module);
    if (!group) {
      group = { module: pair.passage.module, value: start(), pairs: [] };
      groups.push(group);
    }
    group.pairs.push(pair);
  }
  return groups;
}

function withoutGenre(title: string, genre: string | undefined): string {
  return genre ? title.replace(` (${genre})`, "") : title;
}

export function readingSetToDrafts(set: SavedSet, units: readonly SetUnit[]): { module?: SetModule; reading: ReadingDraft }[] {
  return byModule(withUnits(set, units), emptyReadingDraft).map(({ module, value: reading, pairs }) => {
    for (const { passage, unit } of pairs) {
      const questions = questionsOf(passage).map(questionToDraft);
      const title = passage.title ?? "";
      if (unit.task === "cword") reading.completeWords.push({ title, paragraph: restoreBlanks(passage) });
      else if (unit.task === "daily") {
        reading.daily.push({ title: withoutGenre(title, unit.genre), genre: unit.genre ?? "", text: passage.body ?? "", questions });
      } else if (unit.task === "academic") reading.academic.push({ title, text: passage.body ?? "", questions });
    }
    return { module, reading };
  });
}

const listeningUnitTasks: readonly string[] = ["response", "conversation", "announcement", "lecture"];

export function listeningSetToDrafts(set: SavedSet, units: readonly SetUnit[]): { module?: SetModule; listening: ListeningItem[] }[] {
  const pairs = withUnits(set, units).filter(({ unit }) => listeningUnitTasks.includes(unit.task));
  return byModule(pairs, (): ListeningItem[] => []).map(({ module, value: listening, pairs: ofModule }) => {
    for (const { passage, unit } of ofModule) {
      const speakers: SpeakerMap = isPlainObject(unit.speakers) ? unit.speakers : { A: { role: "Speaker", gender: "female" } };
      listening.push({
        task: unit.task as ListeningTask,
        title: passage.title ?? "",
        speakers,
        turns: scriptToTurns(passage.body ?? "", speakers),
        questions: questionsOf(passage).map(questionToDraft),
      });
    }
    return { module, listening };
  });
}

const labelledLine = /^([^:]{1,40}):([\s\S]*)$/;

/**
 * One turn per non-empty line. "Label: text" goes to the speaker with that
 * label: its role, or the role with " A", " B", … when several speakers share
 * it (as scripts are written). A line with the bare shared role, as sets
 * stored before carry it, goes to the last speaker with that role.
 */
export function scriptToTurns(script: string, speakers: SpeakerMap): Turn[] {
  const ids = Object.keys(speakers);
  const labels = labelledSpeakers(speakers);
  const first = ids[0] ?? "A";
  const speakerOf = (label: string): string | undefined =>
    ids.find((id) => labels[id]?.role === label) ?? ids.filter((id) => speakers[id]?.role === label).at(-1);
  return script
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "")
    .map((line) => {
      const match = labelledLine.exec(line);
      const label = match?.[1].trim() ?? "";
      const speaker = label === "" ? undefined : speakerOf(label);
      return match && speaker !== undefined ? { speaker, text: match[2].trim() } : { speaker: first, text: line };
    });
}

/** A Build a Sentence question back to its chunks in reply order, its given chunks and its extra chunk. */
export function buildQuestionToItem(question: SetQuestion): BuildItem {
  const answer = chunkWords(question.answer?.[0] ?? "");
  const options = (question.options ?? []).map((option) => ({ text: option.text, words: chunkWords(option.text), used: false }));
  const chunks: string[] = [];
  const given: number[] = [];
  let position = 0;
  const take = (): boolean => {
    let best: (typeof options)[number] | undefined;
    for (const option of options) {
      if (option.used || option.words.length === 0) continue;
      const fits = option.words.every((word, i) => answer[position + i] === word);
      if (fits && (!best || option.words.length > best.words.length)) best = option;
    }
    if (!best) return false;
    best.used = true;
    chunks.push(best.text);
    position += best.words.length;
    return true;
  };
  if (question.frame) {
    const pieces = question.frame.split("___").map((piece) => piece.trim());
    pieces.forEach((piece, i) => {
      if (piece !== "") {
        given.push(chunks.length);
        chunks.push(piece);
        position += chunkWords(piece).length;
      }
      if (i < pieces.length - 1) take();
    });
  } else {
    while (position < answer.length && take());
  }
  const item: BuildItem = {
    context: question.prompt ?? "",
    chunks,
    distractor: options.find((option) => !option.used)?.text ?? "",
  };
  if (given.length > 0) item.given = given;
  return item;
}

function postOf(paragraph: string | undefined): StudentPost {
  const match = labelledLine.exec(paragraph ?? "");
  return match ? { name: match[1].trim(), post: match[2].trim() } : { name: "", post: "" };
}

function afterPrefix(paragraphs: string[], prefix: string): string {
  return paragraphs.find((p) => p.startsWith(prefix))?.slice(prefix.length) ?? "";
}

export function writingSetsToDraft(sets: readonly SavedSet[], unitLists: readonly (readonly SetUnit[])[]): WritingDraft {
  const draft = emptyWritingDraft();
  sets.forEach((set, i) => {
    for (const { passage, unit } of withUnits(set, unitLists[i] ?? [])) {
      const paragraphs = splitParagraphs(passage.body);
      if (unit.task === "build") draft.build.push(...questionsOf(passage).map(buildQuestionToItem));
      else if (unit.task === "email") {
        draft.email = {
          title: passage.title ?? "",
          to: afterPrefix(paragraphs, "To: "),
          subject: afterPrefix(paragraphs, "Subject: "),
          situation: paragraphs[0] ?? "",
          tasks: paragraphs.filter((p) => p.startsWith("• ")).map((p) => p.slice(2)),
          sample: passage.sample ?? "",
        };
      } else if (unit.task === "discussion") {
        const professor = postOf(paragraphs[1]).post;
        const intro = paragraphs[0] ?? "";
        const course = /teaching a class on ([\s\S]*?)\. Write a post/.exec(intro)?.[1] ?? "";
        draft.discussion = {
          title: passage.title ?? "",
          course,
          professor,
          question: /[^.?!]*\?$/.exec(professor)?.[0].trim() ?? "",
          student1: postOf(paragraphs[2]),
          student2: postOf(paragraphs[3]),
          sample: passage.sample ?? "",
        };
      }
    }
  });
  return draft;
}

export function speakingSetToDraft(set: SavedSet, units: readonly SetUnit[]): SpeakingDraft {
  const draft = emptySpeakingDraft();
  for (const { passage, unit } of withUnits(set, units)) {
    if (unit.task === "repeat") draft.repeat.sentences.push((passage.body ?? "").trim());
    if (unit.task !== "interview") continue;
    const paragraphs = splitParagraphs(passage.body);
    if (draft.interview.intro === "" && paragraphs.length > 1) draft.interview.intro = paragraphs.slice(0, -1).join(" ");
    draft.interview.questions.push(paragraphs.at(-1) ?? "");
    draft.interview.samples.push(passage.sample ?? "");
  }
  return draft;
}
