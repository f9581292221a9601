// Explanations of wrong answers: what the prompt is built from, the prompts,
// the reply's reading, and the cache per question and learner answer.
import { productProfile } from "../common/productProfile";
import { getDatabase } from "../data/db";
import { sectionLabels } from "../data/labels";
import { cwordQuestionTexts } from "../data/cwordPassages";
import { acceptedAnswers } from "../model/answers";
import { htmlText } from "../model/htmlContent";
import { aiComplete } from "./client";
import { replyObject, trimmedText } from "./replyObject";
import type { AiSettings } from "./settings";

export interface ParaphrasePair {
  question: string;
  passage: string;
}

export interface AiExplanation {
  evidence: string;
  paraphrases: ParaphrasePair[];
  explanation: string;
  whyNot: string;
  tip: string;
}

export interface QuestionOption {
  key: string;
  text: string;
}

export interface QuestionContext {
  kind: string;
  passageTitle: string | null;
  passageText: string;
  type: string;
  instructions: string | null;
  options: QuestionOption[];
  number: number;
  prompt: string | null;
  answer: string[];
}

export const questionNotFound = "문항을 찾을 수 없습니다.";
export const explanationUnreadable = "AI 해설을 읽지 못했습니다. 다시 시도하거나 다른 모델을 골라 주십시오.";
export const explanationEmpty = "AI 해설이 비어 있습니다. 다시 시도해 주십시오.";

/** Section names in the prompt: the same English names the screens show. */
export const promptSectionNames: Record<string, string> = sectionLabels;

export const questionTypeNames: Record<string, string> = {
  mcq: "multiple choice",
  cword: "Complete the Words",
  build: "Build a Sentence",
};

/** A stored passage body as the plain text the prompt quotes. */
export function passagePlainText(html: string): string {
  return htmlText(html);
}

interface ContextRow {
  number: number;
  prompt: string | null;
  options_json: string | null;
  answer_json: string | null;
  type: string;
  instructions: string | null;
  passage_title: string | null;
  body_html: string;
  kind: string;
}

function optionsOf(json: string | null): QuestionOption[] {
  if (json === null) return [];
  try {
    const parsed: unknown = JSON.parse(json);
    if (!Array.isArray(parsed)) return [];
    return parsed
      .filter((o): o is Record<string, unknown> => typeof o === "object" && o !== null)
      .map((o) => ({ key: String(o.key ?? ""), text: String(o.text ?? "") }));
  } catch {
    return [];
  }
}

/** What the prompt is built from; for Complete the Words, the passage with its blanks written out and the asked blank's sentence as the prompt. */
export async function loadQuestionContext(questionId: number): Promise<QuestionContext> {
  const db = await getDatabase();
  const rows = await db.select<ContextRow>(
    `SELECT q.number, q.prompt, q.options_json, q.answer_json, g.type, g.instructions,
            p.title AS passage_title, p.body_html, t.kind
     FROM question q
     JOIN question_group g ON g.id = q.group_id
     JOIN passage p ON p.id = g.passage_id
     JOIN test t ON t.id = p.test_id
     WHERE q.id = $1`,
    [questionId],
  );
  const row = rows[0];
  if (!row) throw new Error(questionNotFound);
  const context: QuestionContext = {
    kind: row.kind,
    passageTitle: row.passage_title,
    passageText: passagePlainText(row.body_html),
    type: row.type,
    instructions: row.instructions,
    options: optionsOf(row.options_json),
    number: row.number,
    prompt: row.prompt,
    answer: acceptedAnswers(row.answer_json),
  };
  if (row.type !== "cword") return context;
  // The blanks written out, so the prompt shows the letters around the asked one and its sentence.
  const cword = (await cwordQuestionTexts([questionId])).get(questionId);
  if (!cword) return context;
  return { ...context, passageText: cword.passageText, prompt: cword.sentence ?? context.prompt };
}

const exam = productProfile.examName;

export const explanationSystemPrompt = [
  `You are an experienced ${exam} teacher explaining a wrong answer to a Korean learner.`,
  "Find the exact place in the passage (or listening transcript) the correct answer comes from and explain it.",
  "Reply with a single JSON object and nothing else:",
  '{"evidence": string, "paraphrases": [{"question": string, "passage": string}], "explanation": string, "whyNot": string, "tip": string}',
  '- evidence: the sentence(s) from the passage that decide the answer, quoted exactly in English. Use "" if no passage text is given.',
  "- paraphrases: 1-4 pairs showing how words in the question are expressed differently in the passage (English).",
  "- explanation: in Korean (polite 합니다체), why the correct answer is right. For Complete the Words, explain the word from the sentence around the blank; for Build a Sentence, the word order of the reply.",
  "- whyNot: in Korean, why the learner's answer is wrong (or that it was left blank).",
  "- tip: in Korean, one short strategy for this question type.",
  "Never invent passage text. Trust the given answer key.",
].join("\n");

function passageBlock(context: QuestionContext): string {
  if (!context.passageText) return "(No passage or transcript text is available.)";
  const title = context.passageTitle ? ` title="${context.passageTitle}"` : "";
  return `<passage${title}>\n${context.passageText}\n</passage>`;
}

export function explanationPrompt(context: QuestionContext, learnerAnswer: string): string {
  const lines = [
    `${exam} ${promptSectionNames[context.kind] ?? context.kind} · question type: ${questionTypeNames[context.type] ?? context.type}`,
    context.instructions ? `Instructions: ${context.instructions}` : "",
    context.options.length > 0 ? `Options:\n${context.options.map((o) => `${o.key}. ${o.text}`).join("\n")}` : "",
    `Question ${context.number}: ${context.prompt || "(see instructions)"}`,
    `Correct answer: ${context.answer.join(" / ")}`,
    `Learner's answer: ${learnerAnswer.trim() || "(blank)"}`,
    passageBlock(context),
  ];
  return lines.filter((line) => line !== "").join("\n");
}

function paraphrasesOf(value: unknown): ParaphrasePair[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null)
    .map((item) => ({ question: trimmedText(item.question), passage: trimmedText(item.passage) }))
    .filter((pair) => pair.question !== "" && pair.passage !== "")
    .slice(0, 4);
}

export function parseExplanation(reply: string): AiExplanation {
  const object = replyObject(reply);
  if (!object) throw new Error(explanationUnreadable);
  const parsed: AiExplanation = {
    evidence: trimmedText(object.evidence),
    paraphrases: paraphrasesOf(object.paraphrases),
    explanation: trimmedText(object.explanation),
    whyNot: trimmedText(object.whyNot),
    tip: trimmedText(object.tip),
  };
  if (!parsed.explanation) throw new Error(explanationEmpty);
  return parsed;
}

/** The cached explanation of this answer to the question, or null. */
export async function loadExplanation(questionId: number, learnerAnswer: string): Promise<AiExplanation | null> {
  const db = await getDatabase();
  const rows = await db.select<{ json: string }>(
    "SELECT json FROM ai_explanation WHERE question_id = $1 AND user_answer = $2",
    [questionId, learnerAnswer.trim()],
  );
  return rows[0] ? (JSON.parse(rows[0].json) as AiExplanation) : null;
}

/** Asks the chosen tool, and caches the explanation only once it reads well. */
export async function askExplanation(settings: AiSettings, questionId: number, learnerAnswer: string): Promise<AiExplanation> {
  const context = await loadQuestionContext(questionId);
  const reply = await aiComplete(settings, explanationSystemPrompt, explanationPrompt(context, learnerAnswer));
  const explanation = parseExplanation(reply.text);
  const db = await getDatabase();
  await db.execute(
    `INSERT INTO ai_explanation (question_id, user_answer, provider, model, json) VALUES ($1, $2, $3, $4, $5)
     ON CONFLICT(question_id, user_answer) DO UPDATE SET provider = excluded.provider, model = excluded.model,
       json = excluded.json, created_at = datetime('now')`,
    [questionId, learnerAnswer.trim(), settings.provider, reply.model, JSON.stringify(explanation)],
  );
  return explanation;
}
