// Statistics speed. 40 sets of 50 questions; first 2,000 attempts with 50
// responses each (100,000 rows) for the responses export, then 2,000 more
// (200,000 responses over 4,000 attempts) for the stats tab and the home page.
// Each is measured against the same SQL run bare through `sql|select`.
import { createElement, type ReactElement } from "react";
import { flushSync } from "react-dom";
import { invoke } from "../data/bridge";
import { getDatabase, type Database, type SqlValue } from "../data/db";
import { responsesQuery, writeResponsesCsv } from "../data/csvExport";
import { HomePage } from "../home/HomePage";
import { loadRecordStats, StatsTab } from "../records/StatsTab";
import { median, offscreenRoot, timed } from "./measure";

const setCount = 40;
const questionsPerSet = 50;
const attemptsPerRound = 2000;
// Medians over rounds; the stats tab's rounds are short, so it takes more of them.
const exportRounds = 5;
const statsRounds = 9;

const numbers = (n: number) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${n})`;

async function insertSets(db: Database): Promise<void> {
  await db.execute(
    `${numbers(setCount)}
     INSERT INTO test (title, kind, content_hash, source_id)
     SELECT 'bench set ' || i, CASE i % 2 WHEN 0 THEN 'reading' ELSE 'listening' END, 'bench-stats-' || i,
            (SELECT id FROM source WHERE adapter = 'ai') FROM n`,
  );
  await db.execute("INSERT INTO passage (test_id, ord, title, body_html) SELECT id, 0, 'Passage', '<p>Body.</p>' FROM test");
  await db.execute(
    "INSERT INTO question_group (passage_id, ord, type) SELECT id, 0, CASE id % 3 WHEN 0 THEN 'mcq' WHEN 1 THEN 'cword' ELSE 'build' END FROM passage",
  );
  await db.execute(
    `${numbers(questionsPerSet)}
     INSERT INTO question (group_id, number, prompt, options_json, answer_json)
     SELECT g.id, n.i, 'Which statement, "if any", fits?', '[{"key":"A","text":"a"}]', '["A"]' FROM question_group g, n`,
  );
  await db.execute("INSERT INTO question_flag (question_id) SELECT id FROM question WHERE id % 97 = 0");
  await db.execute(
    "INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) SELECT id, 'topic', 3 + (id % 4) * 0.5, 'p', 'm', '{}' FROM test WHERE id % 4 = 0",
  );
  await db.execute(
    `${numbers(200)}
     INSERT INTO practice_entry (passage_id, body, word_count, duration_sec, created_at)
     SELECT (SELECT MIN(id) FROM passage) + i % ${setCount}, 'An answer.', 120, 600, datetime('now', '-' || i || ' hours') FROM n`,
  );
}

/** 2,000 more attempts, each answering every question of its set. */
async function insertAttempts(db: Database): Promise<void> {
  const before = (await db.select<{ n: number }>("SELECT COALESCE(MAX(id), 0) AS n FROM attempt"))[0].n;
  await db.execute(
    `${numbers(attemptsPerRound)}
     INSERT INTO attempt (test_id, started_at, duration_sec, score, band)
     SELECT (SELECT MIN(id) FROM test) + i % ${setCount}, datetime('now', '-' || (i % 30) || ' days'), 900, 30,
            CASE WHEN i % 5 = 0 THEN NULL ELSE 2 + (i % 9) * 0.5 END FROM n`,
  );
  await db.execute(
    `INSERT INTO response (attempt_id, question_id, user_answer, is_correct, time_spent)
     SELECT a.id, q.id, CASE WHEN (a.id + q.id) % 3 = 0 THEN 'B' ELSE 'A' END, CASE WHEN (a.id + q.id) % 3 = 0 THEN 0 ELSE 1 END, 20
     FROM attempt a JOIN passage p ON p.test_id = a.test_id JOIN question_group g ON g.passage_id = p.id
     JOIN question q ON q.group_id = g.id WHERE a.id > $1`,
    [before],
  );
}

/** The statements that loading the stats tab sends, caught once from the shared handle. */
async function statsStatements(db: Database): Promise<{ query: string; values: readonly SqlValue[] }[]> {
  const caught: { query: string; values: readonly SqlValue[] }[] = [];
  const select = db.select;
  (db as { select: Database["select"] }).select = (query, values) => {
    caught.push({ query, values: values ?? [] });
    return select(query, values);
  };
  try {
    await loadRecordStats();
  } finally {
    (db as { select: Database["select"] }).select = select;
  }
  return caught;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Mounts a screen and measures the milliseconds until `ready` holds on its content, laid out. */
async function timeMount(element: ReactElement, ready: (host: HTMLElement) => boolean): Promise<number> {
  const { host, root, remove } = offscreenRoot();
  try {
    const start = performance.now();
    const shown = new Promise<void>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!ready(host)) return;
        observer.disconnect();
        resolve();
      });
      observer.observe(host, { childList: true, subtree: true, characterData: true });
    });
    flushSync(() => root.render(element));
    await shown;
    await nextFrame();
    return performance.now() - start;
  } finally {
    remove();
  }
}

const statsShown = (host: HTMLElement) => host.querySelector(".export-panel") !== null;

/** Every tile has its value and the recent sets are listed. */
function homeFilled(host: HTMLElement): boolean {
  const values = [...host.querySelectorAll(".tile-value")].map((v) => v.textContent);
  return values.length === 3 && values.every((v) => v !== "—") && host.querySelector(".recent-row") !== null;
}

async function measureExport(db: Database, dir: string): Promise<Record<string, number>> {
  const bare: number[] = [];
  const arrival: number[] = [];
  const whole: number[] = [];
  let rows = 0;
  for (let i = 0; i < exportRounds; i++) {
    bare.push(await timed(async () => (rows = (await db.select(responsesQuery)).length)));
    // The same rows handed on piece by piece as value arrays, and nothing done with them.
    arrival.push(await timed(() => db.selectTables(responsesQuery, [], () => {})));
    whole.push(await timed(() => writeResponsesCsv(`${dir}/bench-responses-${i}.csv`)));
  }
  return {
    exportRows: rows,
    exportBareSelectMs: median(bare),
    exportRowsArrivalMs: median(arrival),
    exportMs: median(whole),
    exportRatio: median(whole) / median(bare),
  };
}

async function measureStatsAndHome(db: Database): Promise<Record<string, number>> {
  const statements = await statsStatements(db);
  const bare: number[] = [];
  const tab: number[] = [];
  const home: number[] = [];
  for (let i = 0; i < statsRounds; i++) {
    bare.push(await timed(() => Promise.all(statements.map((s) => invoke("sql|select", { db: db.path, query: s.query, values: [...s.values] })))));
    tab.push(await timeMount(createElement(StatsTab), statsShown));
    home.push(await timeMount(
      createElement(HomePage, { showPhotos: true, onNavigate() {}, onOpenTest() {}, onOpenReview() {} }),
      homeFilled,
    ));
  }
  const [counts] = await db.select<{ attempts: number; responses: number }>(
    "SELECT (SELECT COUNT(*) FROM attempt) AS attempts, (SELECT COUNT(*) FROM response) AS responses",
  );
  return {
    attempts: counts.attempts,
    responses: counts.responses,
    statsStatements: statements.length,
    statsBareQueriesMs: median(bare),
    statsTabMs: median(tab),
    statsTabRatio: median(tab) / median(bare),
    homeFilledMs: median(home),
  };
}

export async function run(): Promise<Record<string, number>> {
  const dir = new URLSearchParams(location.search).get("dir");
  if (!dir) throw new Error("the bench needs a scratch folder (dir=…)");
  const db = await getDatabase();
  await insertSets(db);
  await insertAttempts(db);
  const exportFigures = await measureExport(db, dir);
  await insertAttempts(db);
  return { ...exportFigures, ...(await measureStatsAndHome(db)) };
}
