// Units of a finished draft that the practice-set validator would refuse once
// built: each text, item or paragraph is built alone and checked, its
// questions one by one first, and what is refused leaves the draft with the
// validator's text. A section built from what is left always validates as
// far as its units go.
import type { PracticeSet, SetSection } from "../../model/set";
import { validatePracticeSet } from "../../model/validate";
import { buildListeningSet, buildReadingSet, buildSentenceSet } from "../builders";
import type { SectionDraft } from "../draftMeasures";
import { emptyReadingDraft, emptyWritingDraft, type DraftQuestion, type ListeningItem, type ReadingDraft, type WritingDraft } from "../drafts";
import type { Renumbering } from "./numbering";
import { removeUnits } from "./removal";
import type { GenerationCounts } from "./types";

interface Refusal {
  id: string;
  errors: string[];
}

export interface RefusedUnits {
  /** The refused units by the ids of the draft as it was, with the validator's texts. */
  found: Refusal[];
  /** Where each unit of that draft went. */
  renumbering: Renumbering;
}

const aloneTitle = "unit";

function readingAlone(part: Partial<ReadingDraft>): PracticeSet {
  return buildReadingSet([{ module: "router", draft: { ...emptyReadingDraft(), ...part } }], aloneTitle).test;
}

function listeningAlone(item: ListeningItem): PracticeSet {
  return buildListeningSet([{ module: "router", draft: [item] }], aloneTitle).test;
}

function sentenceAlone(item: WritingDraft["build"][number]): PracticeSet {
  return buildSentenceSet({ ...emptyWritingDraft(), build: [item] }, aloneTitle).test;
}

const placePrefix = /^passages\[\d+\](?:\.groups\[\d+\](?:\.questions\[\d+\](?:\.options(?:\[\d+\])?)?)?)?: /;
const numberPrefix = /^\d+번: /;

/** The validator's errors for a one-unit set, without the places that only the one-unit set has. */
function errorsOf(test: PracticeSet): string[] {
  const plain = validatePracticeSet(test).errors.map((e) => e.replace(placePrefix, "").replace(numberPrefix, ""));
  return [...new Set(plain)];
}

function questionErrorsOf(test: PracticeSet): string[] {
  const errors = validatePracticeSet(test).errors.filter((e) => numberPrefix.test(e) || e.includes(".questions["));
  return [...new Set(errors.map((e) => e.replace(placePrefix, "").replace(numberPrefix, "")))];
}

function refusedAlone(id: string, test: PracticeSet): Refusal[] {
  const errors = errorsOf(test);
  return errors.length > 0 ? [{ id, errors }] : [];
}

/** A text's refused questions, then the text itself when what is left of it is still refused. */
function refusedText<T extends { questions: DraftQuestion[] }>(id: string, text: T, alone: (text: T) => PracticeSet): Refusal[] {
  const found: Refusal[] = [];
  const kept: DraftQuestion[] = [];
  text.questions.forEach((question, k) => {
    const errors = questionErrorsOf(alone({ ...text, questions: [question] }));
    if (errors.length > 0) found.push({ id: `${id}.${k + 1}`, errors });
    else kept.push(question);
  });
  return [...found, ...refusedAlone(id, alone({ ...text, questions: kept }))];
}

function refusals(section: SetSection, draft: SectionDraft): Refusal[] {
  if (section === "reading") {
    const r = draft as ReadingDraft;
    return [
      ...r.completeWords.flatMap((p, i) => refusedAlone(`C${i + 1}`, readingAlone({ completeWords: [p] }))),
      ...r.daily.flatMap((t, i) => refusedText(`D${i + 1}`, t, (text) => readingAlone({ daily: [text] }))),
      ...r.academic.flatMap((t, i) => refusedText(`A${i + 1}`, t, (text) => readingAlone({ academic: [text] }))),
    ];
  }
  if (section === "listening") return (draft as ListeningItem[]).flatMap((item, i) => refusedText(`L${i + 1}`, item, listeningAlone));
  if (section === "writing") return (draft as WritingDraft).build.flatMap((item, i) => refusedAlone(`W${i + 1}`, sentenceAlone(item)));
  return [];
}

/** Removes every unit the validator would refuse; the draft is changed in place. */
export function refusedUnits(section: SetSection, draft: SectionDraft): RefusedUnits {
  const found = refusals(section, draft);
  const renumbering = removeUnits(
    section,
    draft,
    found.map((r) => r.id),
  );
  return { found, renumbering };
}

/**
 * Counts with the refused units added to the dropped ids (once each) and
 * "<id>: <validator text>" to the notes, each unit named by `idOf` (the id
 * the counts use for it).
 */
export function withRefused(counts: GenerationCounts, refused: RefusedUnits, idOf: (id: string) => string = (id) => id): GenerationCounts {
  const named = refused.found.map((r) => ({ id: idOf(r.id), errors: r.errors }));
  return {
    ...counts,
    dropped: [...counts.dropped, ...named.map((r) => r.id).filter((id) => !counts.dropped.includes(id))],
    notes: [...counts.notes, ...named.map((r) => `${r.id}: ${r.errors.join(" ")}`)],
  };
}
