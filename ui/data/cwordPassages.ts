// Complete the Words questions as text: the passage of each asked blank with
// its blanks written out, and the sentence around the asked one.
import { acceptedAnswers } from "../model/answers";
import { cwordFilledText, cwordSentence, type CwordBlank } from "../model/cwordText";
import { htmlText } from "../model/htmlContent";
import { getDatabase } from "./db";

export interface CwordQuestionText {
  /** The passage as plain text, every other blank as its word and the asked one as stem + "___". */
  passageText: string;
  /** The sentence around the asked blank, or null when the passage holds no marker for it. */
  sentence: string | null;
}

interface BlankRow {
  asked_id: number;
  asked_number: number;
  body_html: string;
  number: number;
  prompt: string | null;
  answer_json: string | null;
}

// Every Complete the Words blank of the passage that holds each asked question.
const blanksSql = (count: number) => `
SELECT aq.id AS asked_id, aq.number AS asked_number, p.body_html, q.number, q.prompt, q.answer_json
FROM question aq
JOIN question_group ag ON ag.id = aq.group_id
JOIN passage p ON p.id = ag.passage_id
JOIN question_group g ON g.passage_id = p.id AND g.type = 'cword'
JOIN question q ON q.group_id = g.id
WHERE aq.id IN (${Array.from({ length: count }, (_, i) => `$${i + 1}`).join(", ")}) AND ag.type = 'cword'`;

/** The text of each given Complete the Words question, by question id; other questions are left out. */
export async function cwordQuestionTexts(questionIds: readonly number[]): Promise<Map<number, CwordQuestionText>> {
  const texts = new Map<number, CwordQuestionText>();
  if (questionIds.length === 0) return texts;
  const db = await getDatabase();
  const rows = await db.select<BlankRow>(blanksSql(questionIds.length), [...questionIds]);
  const byAsked = new Map<number, { row: BlankRow; blanks: CwordBlank[] }>();
  for (const row of rows) {
    const entry = byAsked.get(row.asked_id) ?? { row, blanks: [] };
    entry.blanks.push({ number: row.number, stem: row.prompt ?? "", missing: acceptedAnswers(row.answer_json)[0] ?? "" });
    byAsked.set(row.asked_id, entry);
  }
  for (const [id, { row, blanks }] of byAsked) {
    const text = htmlText(row.body_html);
    texts.set(id, {
      passageText: cwordFilledText(text, blanks, row.asked_number),
      sentence: cwordSentence(text, blanks, row.asked_number),
    });
  }
  return texts;
}
