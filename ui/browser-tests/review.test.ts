// Review aids in headless Chromium against quarrow-headless: the word pop-up on
// real double-clicks, AI word help and explanations through stand-in tools,
// the wrong-answer notes and a flash-card round.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { StandinTools } from "../ai/standins";
import type { Headless } from "../test-support/headless";
import { answeredCalls, nextFrames, openApp, recordCalls, untilFocused, withSlowCpu, type AppSession } from "./harness";
import { installRenderCount, rendersDuring } from "./renderProbe";
import { insertSet, sqlOn, type SqlRunner } from "./librarySetup";

let session: AppSession | undefined;
// Each test has stand-in tools of its own: a call a test left running cannot land among another's.
let tools: StandinTools;

beforeEach(() => {
  tools = new StandinTools();
});
afterEach(async () => {
  await session?.close();
  session = undefined;
  tools.dispose();
});

const eventually = <T>(read: () => T | Promise<T>) => expect.poll(read);

const passageText = "Ancient cities grew near rivers. Traders brought qwzxv goods there. Farmers planted crops.";

/** One reading set with one multiple-choice question over the passage above; returns ids. */
async function readingSet(core: Headless, title: string): Promise<{ sql: SqlRunner; testId: number; questionId: number }> {
  const sql = await sqlOn(core);
  const testId = await insertSet(sql, { title, kind: "reading", origin: "shared", questions: 1 });
  await sql.run("UPDATE passage SET body_html = $1, title = 'Rivers' WHERE test_id = $2", [`<p>${passageText}</p>`, testId]);
  const [{ id: questionId }] = await sql.select<{ id: number }>(
    "SELECT q.id FROM question q JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id WHERE p.test_id = $1",
    [testId],
  );
  await sql.run("UPDATE question SET prompt = 'Where did cities grow?', options_json = $1, answer_json = '[\"B\"]' WHERE id = $2", [
    JSON.stringify([
      { key: "A", text: "In deserts" },
      { key: "B", text: "Near rivers" },
    ]),
    questionId,
  ]);
  return { sql, testId, questionId };
}

async function openSet(page: Page, title: string): Promise<void> {
  await page.locator(".sidebar").getByText("전체 세트").click();
  await page.getByText(title, { exact: true }).first().click();
  await page.locator(".passage-text").waitFor();
}

/** Double-clicks the middle of the nth occurrence of a word in the element, with the real mouse. */
async function doubleClickWord(page: Page, selector: string, word: string): Promise<void> {
  const point = await page.evaluate(
    ([sel, w]) => {
      const root = document.querySelector(sel)!;
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.textContent!.search(new RegExp(`\\b${w}\\b`));
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + w.length);
        const r = range.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }
      throw new Error(`${w} not found`);
    },
    [selector, word] as const,
  );
  await page.mouse.dblclick(point.x, point.y);
}

const card = (page: Page) => page.locator(".lookup");

/** Counts the double clicks that reached the window (after the page's own listener) in `__doubleClicks`. */
const countDoubleClicks = (page: Page) =>
  page.evaluate(() => {
    const g = globalThis as any;
    g.__doubleClicks = 0;
    window.addEventListener("dblclick", () => g.__doubleClicks++);
  });

/** Replies of the stand-in claude: JSON around the reply text, optionally after a delay. */
function claudeReplies(text: string, sleepSeconds = 0): void {
  tools.set("claude", "out", JSON.stringify({ result: text, modelUsage: { "claude-opus-5": {} } }));
  tools.set("claude", "mode", sleepSeconds > 0 ? `sleep ${sleepSeconds}` : "");
}

const wordHelpReply = (meaning: string) =>
  `Here it is: ${JSON.stringify({ meaning, explanation: "여기서는 도시를 뜻합니다.", synonyms: ["towns"], collocations: ["big city"], example: "Cities grew. (도시가 성장했다.)" })}`;

describe("word pop-up", () => {
  it("looks an inflected form up after a failed dictionary fetch, speaks it and saves it under either form", async () => {
    let fixture!: Awaited<ReturnType<typeof readingSet>>;
    let dictionaryRequests = 0;
    session = await openApp({
      setup: async (core) => {
        fixture = await readingSet(core, "Rivers set");
      },
      beforeLoad: async (page) => {
        // The preload and the first look-up fail; the next look-up fetches again.
        await page.route("**/dict/en-ko.json", (route) => (++dictionaryRequests <= 2 ? route.fulfill({ status: 500, body: "" }) : route.continue()));
        await page.addInitScript(() => {
          const spoken: { text: string; lang: string; rate: number }[] = [];
          (globalThis as unknown as { __spoken: typeof spoken }).__spoken = spoken;
          const speak = speechSynthesis.speak.bind(speechSynthesis);
          speechSynthesis.speak = (u: SpeechSynthesisUtterance) => {
            spoken.push({ text: u.text, lang: u.lang, rate: u.rate });
            speak(u);
          };
        });
      },
    });
    const { page } = session;
    await openSet(page, "Rivers set");

    await eventually(() => dictionaryRequests).toBeGreaterThanOrEqual(1);
    await doubleClickWord(page, ".passage-text", "cities");
    await eventually(() => card(page).innerText()).toContain("오프라인 사전에 없는 단어입니다. AI 문맥 풀이를 이용해 보십시오.");
    await page.keyboard.press("Escape");
    await eventually(() => card(page).count()).toBe(0);

    await doubleClickWord(page, ".passage-text", "cities");
    const dialog = page.getByRole("dialog", { name: "city 뜻" });
    await dialog.waitFor();
    expect(await dialog.locator(".lookup-form").innerText()).toBe("cities → city");
    expect(await dialog.locator(".lookup-ipa").innerText()).toBe("/ˈsɪti/");
    expect(await dialog.locator(".lookup-sense").first().innerText()).toContain("도시");
    expect(await dialog.locator(".lookup-credit").innerText()).toBe("위키낱말사전(https://en.wiktionary.org) · CC BY-SA 4.0");

    await dialog.getByRole("button", { name: "발음 듣기" }).click();
    await eventually(() => page.evaluate(() => (globalThis as any).__spoken)).toEqual([{ text: "city", lang: "en-GB", rate: expect.closeTo(0.9, 5) }]);

    await dialog.getByRole("button", { name: "단어장에 추가" }).click();
    await dialog.getByRole("button", { name: "단어장에 있음" }).waitFor();
    await eventually(() => fixture.sql.select("SELECT word, meaning, context, test_id FROM vocab_word")).toEqual([
      { word: "city", meaning: "도시; 시내", context: "Ancient cities grew near rivers.", test_id: fixture.testId },
    ]);

    // A click outside closes the card; the inflected form counts as saved through its headword.
    await page.locator(".passage-title").click();
    await eventually(() => card(page).count()).toBe(0);
    await doubleClickWord(page, ".passage-text", "cities");
    await dialog.getByRole("button", { name: "단어장에 있음" }).waitFor();

    // A word the dictionary does not hold offers the AI but nothing to save.
    await doubleClickWord(page, ".passage-text", "qwzxv");
    const missing = page.getByRole("dialog", { name: "qwzxv 뜻" });
    await eventually(() => missing.innerText()).toContain("오프라인 사전에 없는 단어입니다.");
    expect(await missing.getByRole("button", { name: "단어장에 추가" }).isDisabled()).toBe(true);
    expect(session.consoleErrors.filter((e) => !e.includes("500"))).toEqual([]);
  });

  it("opens nothing in exam mode, in a text field, or outside a look-up zone", async () => {
    session = await openApp({ setup: async (core) => void (await readingSet(core, "Quiet set")) });
    const { page } = session;
    await openSet(page, "Quiet set");

    await countDoubleClicks(page);
    let doubleClicks = 0;
    const opensNothing = async (open: () => Promise<void>) => {
      await open();
      // The page has had the double click and a frame to draw a card.
      doubleClicks++;
      await eventually(() => page.evaluate(() => (globalThis as any).__doubleClicks)).toBe(doubleClicks);
      await nextFrames(page);
      expect(await card(page).count()).toBe(0);
    };
    await opensNothing(() => doubleClickWord(page, ".player-title", "Quiet"));
    await page.evaluate(() => {
      const area = document.createElement("textarea");
      area.value = "rivers flow";
      area.className = "typed-answer";
      document.querySelector(".lookup-zone .passage-col")!.appendChild(area);
    });
    await opensNothing(() => page.locator(".typed-answer").dblclick());
    await page.locator(".exam-toggle").click();
    await opensNothing(() => doubleClickWord(page, ".passage-text", "rivers"));

    // Back in practice mode the same word opens.
    await page.locator(".exam-toggle").click();
    await doubleClickWord(page, ".passage-text", "rivers");
    await page.getByRole("dialog", { name: "river 뜻" }).waitFor();
  });

  it("asks the AI about the word in its sentence; a late answer after Escape shows under no other word", async () => {
    session = await openApp({ env: tools.env, setup: async (core) => void (await readingSet(core, "AI set")), beforeLoad: recordCalls });
    const { page } = session;
    await openSet(page, "AI set");

    claudeReplies(wordHelpReply("도시들"));
    await doubleClickWord(page, ".passage-text", "cities");
    const city = page.getByRole("dialog", { name: "city 뜻" });
    await city.getByRole("button", { name: "AI 문맥 풀이" }).click();
    await eventually(() => city.locator(".lookup-ai-title").textContent()).toContain("이 문장에서: 도시들");
    expect(await city.locator(".lookup-ai").textContent()).toContain("바꿔 쓰기 towns");
    expect(tools.callsSending("claude", "Word: city\nSentence: Ancient cities grew near rivers.")).toHaveLength(1);

    claudeReplies("I am not sure what you mean.");
    await city.getByRole("button", { name: "다시 풀이" }).click();
    await eventually(() => city.locator(".error").innerText()).toBe("AI 풀이를 읽지 못했습니다. 다시 시도해 주십시오.");
    expect(await city.locator(".lookup-ai").count()).toBe(1);

    claudeReplies(wordHelpReply("늦은 답"), 3);
    await city.getByRole("button", { name: "다시 풀이" }).click();
    await city.getByRole("button", { name: "풀이 중…" }).waitFor();
    // The pressed button's tooltip does not cover the card while it is being filled.
    expect(await city.getByRole("button", { name: "풀이 중…" }).getAttribute("data-tip")).toBeNull();
    expect(await page.locator(".page-tip").count()).toBe(0);
    await page.keyboard.press("Escape");
    await eventually(() => card(page).count()).toBe(0);
    await doubleClickWord(page, ".passage-text", "crops");
    const crop = page.getByRole("dialog", { name: "crop 뜻" });
    await crop.waitFor();
    // The late answer (three seconds) has reached the page, which has drawn a frame since.
    await eventually(() => answeredCalls(page, "ai_complete")).toBe(3);
    await nextFrames(page);
    expect(await crop.locator(".lookup-ai").count()).toBe(0);
    expect(await crop.getByRole("button", { name: "AI 문맥 풀이" }).isEnabled()).toBe(true);
    expect(await page.locator(".lookup").count()).toBe(1);
  });
});

describe("wrong-answer explanations and notes", () => {
  it("explains a wrong answer once it reads well, shows it again in the notes, and schedules the note", async () => {
    let fixture!: Awaited<ReturnType<typeof readingSet>>;
    session = await openApp({
      env: tools.env,
      setup: async (core) => {
        fixture = await readingSet(core, "Explained set");
      },
    });
    const { page } = session;
    await openSet(page, "Explained set");
    await page.locator(`#q-${fixture.questionId} .choice`, { hasText: "In deserts" }).click();
    await page.locator(".submit-btn").click();
    await page.locator(".result-banner").waitFor();
    const block = page.locator(`#q-${fixture.questionId} .explain`);

    claudeReplies("Sorry, no JSON today.");
    await block.getByRole("button", { name: "왜 틀렸나요?" }).click();
    await eventually(() => block.locator(".error").innerText()).toBe("AI 해설을 읽지 못했습니다. 다시 시도하거나 다른 모델을 골라 주십시오.");
    expect(await fixture.sql.select("SELECT 1 FROM ai_explanation")).toEqual([]);

    const explanation = {
      evidence: "Ancient cities grew near rivers.",
      paraphrases: [{ question: "Where did cities grow?", passage: "grew near rivers" }],
      explanation: "지문 첫 문장이 강 근처라고 말합니다.",
      whyNot: "사막은 나오지 않습니다.",
      tip: "지문의 위치 표현을 찾으십시오.",
    };
    claudeReplies(`Explanation:\n${JSON.stringify(explanation)}`);
    await block.getByRole("button", { name: "왜 틀렸나요?" }).click();
    await eventually(() => block.innerText()).toContain("지문 첫 문장이 강 근처라고 말합니다.");
    expect(await block.innerText()).toContain("근거 Ancient cities grew near rivers.");
    const tip = block.locator(".explain-tip");
    expect((await tip.innerText()).trim()).toBe("지문의 위치 표현을 찾으십시오.");
    expect(await tip.locator("svg.icon").count()).toBe(1);
    // Both asks (the unreadable reply's and this one) sent the learner's answer with the passage.
    expect(tools.callsSending("claude", `<passage title="Rivers">\n${passageText}\n</passage>`).map((call) => call.input)).toEqual([
      expect.stringContaining("Learner's answer: A"),
      expect.stringContaining("Learner's answer: A"),
    ]);
    await eventually(() => fixture.sql.select("SELECT user_answer, provider, model FROM ai_explanation")).toEqual([
      { user_answer: "A", provider: "claude-cli", model: "claude-opus-5" },
    ]);

    const calls = tools.callCount("claude");
    await page.locator(".sidebar").getByText("학습 기록").click();
    await page.getByRole("tab", { name: "오답 노트" }).click();
    const row = page.locator(".note-row");
    await eventually(() => row.count()).toBe(1);
    expect(await row.locator(".note-meta").innerText()).toBe("Explained set · 1번 · 4지선다");
    await eventually(() => row.locator(".explain").innerText()).toContain("지문 첫 문장이 강 근처라고 말합니다.");
    expect(tools.callCount("claude")).toBe(calls);

    await row.getByTitle("메모").click();
    await untilFocused(row.locator(".note-memo-edit input"));
    await page.keyboard.type("위치 표현을 놓침");
    await page.keyboard.press("Enter");
    await eventually(() => row.locator(".note-memo").innerText()).toBe("메모: 위치 표현을 놓침");

    await row.getByRole("button", { name: "익혔음" }).click();
    await eventually(() => page.locator(".notice").innerText()).toBe("1일 뒤에 다시 보여 드립니다.");
    await eventually(() => row.count()).toBe(0);
    expect(await page.getByText("지금 복습할 오답이 없습니다.").count()).toBe(1);
    await page.getByLabel("복습 예정도 보기").check();
    await eventually(() => row.count()).toBe(1);
    await eventually(() => fixture.sql.select("SELECT memo, interval_days FROM note")).toEqual([{ memo: "위치 표현을 놓침", interval_days: 1 }]);
  });
});

describe("vocabulary list and flash cards", () => {
  it("counts due words by UTC far from UTC, and runs a round where an unknown card comes again", async () => {
    let sql!: SqlRunner;
    session = await openApp({
      timezoneId: "Pacific/Kiritimati",
      setup: async (core) => {
        sql = await sqlOn(core);
        const add = (word: string, meaning: string, context: string | null, due: string) =>
          sql.run("INSERT INTO vocab_word (word, meaning, context, review_due, interval_days) VALUES ($1, $2, $3, datetime('now', $4), 3)", [
            word,
            meaning,
            context,
            due,
          ]);
        await add("decline", "감소하다", "Sales declined sharply last year.", "-2 days");
        await add("erode", "침식하다", "Rivers erode their banks.", "-1 hours");
        await add("later", "나중에", null, "+1 hours");
      },
    });
    const { page } = session;
    await page.locator(".sidebar").getByText("학습 기록").click();
    await page.getByRole("tab", { name: "단어장" }).click();
    const start = page.getByRole("button", { name: "오늘의 복습 2개" });
    await start.waitFor();
    await eventually(() => page.locator(".word-row").count()).toBe(3);
    await page.getByPlaceholder("단어나 뜻으로 찾기").fill("침식");
    await eventually(() => page.locator(".word-row").count()).toBe(1);

    await start.click();
    await eventually(() => page.locator(".flashcards").innerText()).toContain("남은 카드 2장");
    expect(await page.locator(".flashcard-context").innerText()).toBe("Sales _____ sharply last year.");
    await page.getByRole("button", { name: "뜻 보기" }).click();
    await eventually(() => page.locator(".flashcard-context").innerText()).toBe("Sales declined sharply last year.");
    await page.getByRole("button", { name: "모름" }).click();
    await eventually(() => page.locator(".flashcard-word").innerText()).toBe("erode");
    expect(await page.locator(".flashcards").innerText()).toContain("남은 카드 2장");
    for (const word of ["erode", "decline"]) {
      await eventually(() => page.locator(".flashcard-word").innerText()).toBe(word);
      await page.getByRole("button", { name: "뜻 보기" }).click();
      await page.getByRole("button", { name: "알았음" }).click();
    }
    await eventually(() => page.locator(".flashcards").innerText()).toContain("3개를 복습했습니다. 수고하셨습니다.");
    // decline: not known (interval cleared), then known again: 1 day. erode: known after 3: 7 days.
    const rows = () => sql.select<{ word: string; interval_days: number | null; ok: number }>(
      `SELECT word, interval_days,
              review_due BETWEEN datetime('now', '+' || coalesce(interval_days, 1) || ' days', '-30 seconds')
                         AND datetime('now', '+' || coalesce(interval_days, 1) || ' days') AS ok
       FROM vocab_word WHERE word != 'later' ORDER BY word`,
    );
    await eventually(rows).toEqual([
      { word: "decline", interval_days: 1, ok: 1 },
      { word: "erode", interval_days: 7, ok: 1 },
    ]);
    await page.getByRole("button", { name: "단어 목록으로" }).click();
    await page.getByRole("button", { name: "오늘의 복습 0개" }).waitFor();
  });
});

describe("typing in a long notes list", () => {
  it("renders the memo field alone per key, and stores every key of a memo typed fast on a slow machine and saved at once", async () => {
    let sql!: SqlRunner;
    session = await openApp({
      beforeLoad: installRenderCount,
      setup: async (core) => {
        sql = await sqlOn(core);
        const testId = await insertSet(sql, { title: "Many misses", kind: "reading", origin: "shared", questions: 200, passages: 5, attempt: { score: 0, band: 1 } });
        await sql.run(
          `INSERT INTO response (attempt_id, question_id, user_answer, is_correct)
           SELECT (SELECT id FROM attempt), q.id, 'B', 0
           FROM question q JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id WHERE p.test_id = $1`,
          [testId],
        );
      },
    });
    const { page } = session;
    await page.locator(".sidebar").getByText("학습 기록").click();
    await page.getByRole("tab", { name: "오답 노트" }).click();
    const rows = page.locator(".note-row");
    await eventually(() => rows.count()).toBe(200);
    const row = rows.nth(7);
    const memo = "패러프레이즈를 놓침 — paraphrase missed in paragraph 3";
    await row.getByTitle("메모").click();
    await untilFocused(row.locator(".note-memo-edit input"));
    await withSlowCpu(page, 4, async () => {
      const renders = await rendersDuring(page, () => page.keyboard.type(memo));
      // The field's own component per key, not the 200 rows around it.
      expect(renders).toBeLessThanOrEqual(memo.length * 2);
      await row.getByRole("button", { name: "저장" }).click();
    });
    await eventually(() => row.locator(".note-memo").innerText()).toBe(`메모: ${memo}`);
    expect(await sql.select("SELECT memo FROM note")).toEqual([{ memo }]);
  });
});
