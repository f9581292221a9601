// Library list speed: 1,000 sets of 40 questions (two passages of 20 each,
// every tenth set with an attempt and a draft) listed by listSets and shown by
// the SetList screen (its first screen of rows, and every row). The rows are
// written with a marker and removed after.
import { createElement } from "react";
import { offscreenRoot } from "./measure";
import { flushSync } from "react-dom";
import { getDatabase, type Database } from "../data/db";
import { listSets } from "../data/sets";
import { SetList } from "../sets/SetList";

const marker = "bench-library";
const setCount = 1000;
const passagesPerSet = 2;
const questionsPerPassage = 20;
const rounds = 5;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const numbers = (n: number) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${n})`;

async function insertSets(db: Database): Promise<void> {
  await db.execute(
    `${numbers(setCount)}
     INSERT INTO test (title, kind, content_hash, source_id)
     SELECT '${marker} ' || i, 'reading', '${marker}-' || i, (SELECT id FROM source WHERE adapter = 'sample') FROM n`,
  );
  const sets = `SELECT id FROM test WHERE content_hash LIKE '${marker}-%'`;
  await db.execute(
    `${numbers(passagesPerSet)}
     INSERT INTO passage (test_id, ord, title, body_html) SELECT t.id, n.i - 1, NULL, '<p>Body.</p>' FROM (${sets}) t, n`,
  );
  await db.execute(
    `INSERT INTO question_group (passage_id, ord, type) SELECT p.id, 0, 'mcq' FROM passage p
     WHERE p.test_id IN (${sets})`,
  );
  await db.execute(
    `${numbers(questionsPerPassage)}
     INSERT INTO question (group_id, number, prompt, options_json, answer_json)
     SELECT g.id, n.i, 'Question?', '[{"key":"A","text":"a"},{"key":"B","text":"b"}]', '["A"]'
     FROM question_group g JOIN passage p ON p.id = g.passage_id, n WHERE p.test_id IN (${sets})`,
  );
  await db.execute(`INSERT INTO attempt (test_id, duration_sec, score, band) SELECT id, 600, 30, 4.5 FROM (${sets}) WHERE id % 10 = 0`);
  await db.execute(
    `INSERT INTO practice_draft (test_id, answers_json) SELECT id, '{"1":"A","2":"B"}' FROM (${sets}) WHERE id % 10 = 0`,
  );
}

async function removeSets(db: Database): Promise<void> {
  await db.execute(`DELETE FROM test WHERE content_hash LIKE '${marker}-%'`);
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Mounts SetList and measures the milliseconds until its first screen of rows
 * is laid out, and until every row is in the document.
 */
async function timeSetListRender(): Promise<{ firstScreen: number; allRows: number }> {
  const { host, root, remove } = offscreenRoot();
  try {
    const start = performance.now();
    let firstRows = 0;
    const allRows = new Promise<number>((resolve) => {
      const observer = new MutationObserver(() => {
        const rows = host.querySelectorAll(".set-row").length;
        if (rows > 0 && firstRows === 0) {
          // Counted until the frame that lays the first rows out has run.
          void nextFrame().then(() => (firstRows = performance.now() - start));
        }
        if (rows >= setCount) {
          observer.disconnect();
          resolve(performance.now() - start);
        }
      });
      observer.observe(host, { childList: true, subtree: true });
    });
    flushSync(() => root.render(createElement(SetList, { title: "전체 세트", onOpen() {}, onImport() {}, onOpenExam() {} })));
    const all = await allRows;
    await nextFrame();
    return { firstScreen: firstRows, allRows: all };
  } finally {
    remove();
  }
}

export async function run(): Promise<Record<string, number>> {
  const db = await getDatabase();
  await removeSets(db);
  await insertSets(db);
  try {
    const listTimes: number[] = [];
    let listed = 0;
    for (let i = 0; i < rounds; i++) {
      const start = performance.now();
      listed = (await listSets()).length;
      listTimes.push(performance.now() - start);
    }
    const firstScreen: number[] = [];
    const allRows: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const t = await timeSetListRender();
      firstScreen.push(t.firstScreen);
      allRows.push(t.allRows);
    }
    return {
      setsListed: listed,
      listSetsMs: median(listTimes),
      setListFirstScreenMs: median(firstScreen),
      setListAllRowsMs: median(allRows),
    };
  } finally {
    await removeSets(db);
  }
}
