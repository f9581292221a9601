// Rater prompts for Writing and Speaking answers and the parser that turns the
// AI's reply into the feedback record stored with an answer. Pure text work.

export type FeedbackTaskKind = "email" | "discussion" | "interview" | "repeat";
export type FeedbackSection = "writing" | "speaking";

export const feedbackCriteria: Readonly<Record<FeedbackTaskKind, readonly string[]>> = {
  email: ["Task completion", "Organization and development", "Tone and register", "Language use"],
  discussion: ["Relevance and contribution", "Elaboration", "Language use"],
  interview: ["Elaboration", "Pace and pauses", "Intelligibility, rhythm and intonation", "Grammar and vocabulary"],
  repeat: ["Accuracy of repetition", "Intelligibility"],
};

export const scoringGuides: Readonly<Record<FeedbackTaskKind, string>> = {
  email:
    "Write an Email (7 minutes). Task completion: every one of the three required points is addressed and developed, not just mentioned. Organization: a clear purpose up front, one point per paragraph, a fitting close. Tone and register: right for the reader (a professor, an office, a classmate); polite requests and appropriate greetings. Language use: range and accuracy of grammar and vocabulary, spelling and punctuation; errors matter by how much they obscure meaning. A response that skips a required point cannot be above 3 on task completion.",
  discussion:
    "Write for an Academic Discussion (10 minutes, about 100 words or more is effective). Relevance and contribution: answers the professor's question with a clear position and adds something the two classmates did not already say; repeating a classmate's idea earns little. Elaboration: reasons explained and supported with specific examples or details, not listed. Language use: a variety of structures and precise vocabulary, with few errors; idiomatic, academic but natural.",
  interview:
    "Take an Interview (45 seconds, no preparation). Elaboration: on topic, a direct answer developed with reasons and an example, ideas joined by connectors; an off-topic or memorised answer earns little. Pace and pauses: a good conversational pace with natural pauses; choppy pauses and frequent fillers lower it. Intelligibility, rhythm and intonation: easy to understand, with rhythm and intonation that carry meaning; judge intelligibility, never the accent. Grammar and vocabulary: range and accuracy for spontaneous speech; spoken grammar (ellipsis, short units) is not an error.",
  repeat:
    "Listen and Repeat. The learner had to repeat one sentence exactly. Accuracy of repetition: how many words, especially content words, and their order were reproduced; note omissions, substitutions and additions against the target sentence. Intelligibility: easy to understand, with clear sounds, word stress, linking and the sentence's intonation contour. On the rubric a 5 is exact and fully intelligible, a 4 keeps the meaning with a small change (one or two function words, a tense or number ending, a related word, two words swapped), a 3 has most content words but not the meaning.",
};

export const scaleInstruction =
  "Rate each criterion on the 0–5 rubric scale in half points and the overall on the 1–6 band scale in half bands (5 on the rubric is about band 6, 4 about band 5, 3 about band 4, 2 about band 3, 1 about band 2). Do not inflate; do not withhold a top score that is earned. In each criterion comment, say what was met and what was not, quoting the answer.";

export const raterSystemPrompt = [
  "You are an experienced TOEFL iBT rater giving feedback to a Korean learner on the test format introduced in January 2026.",
  "Score strictly against ETS's public scoring guides for each task.",
  "Write every explanation in Korean (polite 합니다체). Quote the learner's English exactly when you point at it, and write suggested rewrites in English.",
  "Reply with a single JSON object and nothing else, in this shape:",
  '{"overall": number, "summary": string, "criteria": [{"name": string, "band": number|null, "comment": string}],',
  ' "strengths": [string], "improvements": [string], "corrections": [{"original": string, "suggestion": string, "note": string}]}',
  '"overall" is the 1–6 band; each criterion "band" is its 0–5 rubric score. List the criteria in the order given. Give 2-4 strengths, 3-5 improvements, and up to 8 corrections of real errors or clearly weaker phrasing.',
].join("\n");

export interface FeedbackCriterion {
  name: string;
  band: number | null;
  comment: string;
}

export interface FeedbackCorrection {
  original: string;
  suggestion: string;
  note: string;
}

export interface AiFeedback {
  overall: number | null;
  summary: string;
  criteria: FeedbackCriterion[];
  strengths: string[];
  improvements: string[];
  corrections: FeedbackCorrection[];
}

export const feedbackFormatText = "첨삭 결과를 읽지 못했습니다. 모델이 정해진 형식으로 답하지 않았습니다.";
export const feedbackJsonText = "첨삭 결과를 읽지 못했습니다. 다시 시도하거나 다른 모델을 골라 주십시오.";
export const feedbackNoScoreText = "첨삭 결과에 점수가 없습니다. 다시 시도해 주십시오.";

export function feedbackTaskKind(section: FeedbackSection, title?: string): FeedbackTaskKind {
  const lower = (title ?? "").toLowerCase();
  if (lower.startsWith("listen and repeat")) return "repeat";
  if (section === "speaking") return "interview";
  if (lower.includes("email")) return "email";
  return "discussion";
}

function headingLine(section: FeedbackSection, title?: string): string {
  const name = section === "speaking" ? "Speaking" : "Writing";
  return `TOEFL iBT ${name}${title ? ` · ${title}` : ""}.`;
}

function criteriaLine(kind: FeedbackTaskKind): string {
  return `Criteria: ${feedbackCriteria[kind].join("; ")}.`;
}

const spokenNotesLine =
  "This is a written transcript or notes of a spoken answer. Pace, pauses, intelligibility, rhythm and intonation cannot be judged from text: set those criteria to null and say so briefly. Base overall on the rest.";

export function feedbackPrompt(
  section: FeedbackSection,
  title: string | undefined,
  task: string,
  answer: string,
  wordCount: number,
): string {
  const kind = feedbackTaskKind(section, title);
  return [
    headingLine(section, title),
    criteriaLine(kind),
    section === "speaking" ? spokenNotesLine : `The answer has ${wordCount} words.`,
    scoringGuides[kind],
    scaleInstruction,
    "",
    "<task>",
    task.trim(),
    "</task>",
    "",
    "<answer>",
    answer.trim(),
    "</answer>",
  ].join("\n");
}

export function audioFeedbackGuide(title?: string): { criteria: readonly string[]; guide: string } {
  const kind = feedbackTaskKind("speaking", title);
  return { criteria: feedbackCriteria[kind], guide: `${scoringGuides[kind]}\n${scaleInstruction}` };
}

/** The reply's text from its first "{" to its last "}", or null when there is no such span. */
export function jsonSpan(reply: string): string | null {
  const start = reply.indexOf("{");
  const end = reply.lastIndexOf("}");
  return start < 0 || end <= start ? null : reply.slice(start, end + 1);
}

/** A score on a half-point grid, or null unless it is a finite number from 0 to 9. */
export function halfRounded(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0 || value > 9) return null;
  return Math.round(value * 2) / 2;
}

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function objects(value: unknown): Record<string, unknown>[] {
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null && !Array.isArray(item));
}

function texts(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map(text).filter((item) => item !== "");
}

export type ParsedFeedback = { ok: true; feedback: AiFeedback } | { ok: false; error: string };

/** The feedback of a rater reply, or the Korean text of why it cannot be read. */
export function parseFeedback(reply: string): ParsedFeedback {
  const span = jsonSpan(reply);
  if (span === null) return { ok: false, error: feedbackFormatText };
  let value: unknown;
  try {
    value = JSON.parse(span);
  } catch {
    return { ok: false, error: feedbackJsonText };
  }
  const feedback = feedbackFrom(value);
  if (feedback.criteria.length === 0 && feedback.overall === null) return { ok: false, error: feedbackNoScoreText };
  return { ok: true, feedback };
}

/** The record a reply's (or a stored) JSON value reads as; what does not fit is dropped. */
export function feedbackFrom(value: unknown): AiFeedback {
  const root = typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    overall: halfRounded(root.overall),
    summary: text(root.summary),
    criteria: objects(root.criteria)
      .map((c) => ({ name: text(c.name), band: halfRounded(c.band), comment: text(c.comment) }))
      .filter((c) => c.name !== ""),
    strengths: texts(root.strengths),
    improvements: texts(root.improvements),
    corrections: objects(root.corrections)
      .map((c) => ({ original: text(c.original), suggestion: text(c.suggestion), note: text(c.note) }))
      .filter((c) => c.original !== "" || c.suggestion !== ""),
  };
}

/** `parseFeedback` for callers that want a thrown error. */
export function parseFeedbackOrThrow(reply: string): AiFeedback {
  const parsed = parseFeedback(reply);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.feedback;
}
